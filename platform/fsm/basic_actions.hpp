#pragma once
// The runtime's own general actions: waiting, sending events, setting and changing variables,
// reading the pointer and keys, and writing log lines.

#include "platform/engine/input.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class Catalog;
void registerBasicActions(Catalog& c);

template <>
struct FieldTraits<Key> {
  static std::string_view kind() { return "Key"; }
  static void load(Key& k, const Json& j, LoadContext& c);
  static Json dump(Key k) { return std::string(keyName(k)); }
  static std::vector<std::string> choices() {
    std::vector<std::string> out;
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
      out.emplace_back(keyName(static_cast<Key>(i)));
    return out;
  }
};

/// Waits a time, then finishes and sends an event.
class Wait final : public StateAction {
public:
  static constexpr const char* kTypeName = "Wait";
  FloatVar time;           ///< seconds to wait
  StateEvent finishEvent;  ///< sent when the time is up
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<Wait>& d);

private:
  float started_ = 0;
};

/// Sends an event to this machine, after an optional delay.
class SendEvent final : public StateAction {
public:
  static constexpr const char* kTypeName = "SendEvent";
  StateEvent sendEvent;     ///< event to send
  FloatVar delay;           ///< seconds before sending (0: at once)
  bool everyFrame = false;  ///< send again on every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<SendEvent>& d);

private:
  float started_ = 0;
};

/// Sends an event by name to a machine on another object.
class SendEventToMachine final : public StateAction {
public:
  static constexpr const char* kTypeName = "SendEventToMachine";
  OwnerDefault targetObject;  ///< object carrying the machine
  StringVar machineName;      ///< machine name (empty: the first machine)
  StringVar eventName;        ///< event to send
  void reset() override;
  void enter() override;
  static void describe(Describe<SendEventToMachine>& d);
};

/// Sets a variable from a value of its kind; one class per kind.
template <class T, const char* Name>
class SetValue final : public StateAction {
public:
  static constexpr const char* kTypeName = Name;
  Slot<T> variable;         ///< variable to set
  Slot<T> value;            ///< value to store
  bool everyFrame = false;  ///< repeat every frame
  void reset() override {
    variable.makeNone();
    value.makeNone();
    everyFrame = false;
  }
  void enter() override {
    variable.setValue(value.value());
    if (!everyFrame) finish();
  }
  void update() override { variable.setValue(value.value()); }
  static void describe(Describe<SetValue>& d) {
    d.category("Variables").description("Sets a variable.");
    d.touches(Access::Home);
    d.param("variable", &SetValue::variable).required().output().tooltip("Variable to set");
    d.param("value", &SetValue::value).tooltip("Value to store");
    d.param("everyFrame", &SetValue::everyFrame).tooltip("Repeat every frame while the state is active.");
  }
};

/// Adds to a float variable, optionally per second and every frame.
class FloatAdd final : public StateAction {
public:
  static constexpr const char* kTypeName = "FloatAdd";
  FloatVar floatVariable;   ///< variable to change
  FloatVar add;             ///< amount to add
  bool everyFrame = false;  ///< repeat every frame
  bool perSecond = false;   ///< scale the amount by the frame time
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<FloatAdd>& d);

private:
  void DoFloatAdd();
};

/// Copies the pointer position (pixels) into a variable.
class StorePointerPosition final : public StateAction {
public:
  static constexpr const char* kTypeName = "StorePointerPosition";
  Vector3Var storeResult;   ///< where the position goes
  bool everyFrame = false;  ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<StorePointerPosition>& d);
};

/// Sends an event when a key is pressed down in a frame.
class KeyPressed final : public StateAction {
public:
  static constexpr const char* kTypeName = "KeyPressed";
  Key key = Key::None;   ///< key to watch
  StateEvent sendEvent;  ///< sent on the frame the key goes down
  BoolVar storeResult;   ///< whether it went down this frame
  void reset() override;
  void update() override;
  static void describe(Describe<KeyPressed>& d);
};

/// Sends an event when a mouse button is pressed down in a frame.
class MouseButtonPressed final : public StateAction {
public:
  static constexpr const char* kTypeName = "MouseButtonPressed";
  int button = 0;        ///< 0 left, 1 right, 2 middle
  StateEvent sendEvent;  ///< sent on the frame the button goes down
  BoolVar storeResult;   ///< whether it went down this frame
  void reset() override;
  void update() override;
  static void describe(Describe<MouseButtonPressed>& d);
};

/// Writes a line to the machine's log.
class DebugLog final : public StateAction {
public:
  static constexpr const char* kTypeName = "DebugLog";
  LogLevel logLevel = LogLevel::Info;  ///< info, warning or error
  StringVar text;                      ///< the line
  bool everyFrame = false;             ///< write on every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<DebugLog>& d);
};

template <>
struct EnumNames<LogLevel> {
  static constexpr const char* kName = "LogLevel";
  static constexpr std::pair<const char*, int> items[] = {{"Info", 0}, {"Warning", 1}, {"Error", 2}};
};

}  // namespace swkit
