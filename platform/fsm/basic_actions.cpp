/*
 * Carries out the small stock actions that states are built from, and reads key names from JSON.
 * An action takes its defaults from reset, does first work in enter and repeats or waits in
 * update; those with a natural end call finish. Time and input come from the shared engine, values
 * pass through slots, and events go to the action's own machine or, in one case, to a machine on a
 * chosen object. The describe functions tie parameter names to fields, and the registration at the
 * end hands the classes to the catalog.
 */
#include "platform/fsm/basic_actions.hpp"

#include "platform/engine/engine.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

// Both failures must leave the function: going on would read a non-string as text or dereference
// an empty result. k is written only once the name is known.
void FieldTraits<Key>::load(Key& k, const Json& j, LoadContext& c) {
  if (!j.is_string()) c.fail("expected a key name such as \"Space\" or \"A\"");
  auto code = keyFromName(j.get<std::string>());
  if (!code) c.fail("unknown key \"" + j.get<std::string>() + "\"");
  k = *code;
}

namespace {
// These are named arrays because a string literal cannot be a template argument. Each one becomes
// the kTypeName of its SetValue instantiation.
constexpr char kSetFloat[] = "SetFloatValue";
constexpr char kSetInt[] = "SetIntValue";
constexpr char kSetBool[] = "SetBoolValue";
constexpr char kSetString[] = "SetStringValue";
constexpr char kSetVector3[] = "SetVector3Value";
// SetValue in the header spells out the same sentence, so a change of wording has to be made in
// both places.
constexpr const char* kEveryFrame = "Repeat every frame while the state is active.";
}  // namespace

// ---- Wait -------------------------------------------------------------------------------------

void Wait::reset() {
  time = FloatVar::constant(1);
  finishEvent = {};
}
void Wait::enter() {
  started_ = engine().time.elapsed;
  // A zero or negative time ends the wait here, without needing an update.
  if (time.value() <= 0) {
    finish();
    sendEvent(finishEvent);
  }
}
void Wait::update() {
  // The small margin absorbs float rounding: for a wait of 0.3, a measured 0.2999995 already
  // counts as done instead of costing one more frame. time is read again on each update, so a
  // bound variable can still move the end.
  if (engine().time.elapsed - started_ + 1e-6f >= time.value()) {
    finish();
    sendEvent(finishEvent);
  }
}
void Wait::describe(Describe<Wait>& d) {
  d.touches(Access::Home);
  d.category("Time").description("Waits a time, then finishes and sends an event.");
  d.param("time", &Wait::time).required().tooltip("Seconds to wait");
  d.param("finishEvent", &Wait::finishEvent).tooltip("Event sent when the time is up");
}

// ---- SendEvent --------------------------------------------------------------------------------

void SendEvent::reset() {
  sendEvent = {};
  delay = FloatVar::none();
  everyFrame = false;
}
// Without a delay the first send happens here; with everyFrame set, update then goes on sending.
void SendEvent::enter() {
  started_ = engine().time.elapsed;
  if (delay.value() <= 0) {
    // The qualified name is needed because the field sendEvent hides the base class method of that
    // name.
    StateAction::sendEvent(sendEvent);
    if (!everyFrame) finish();
  }
}
void SendEvent::update() {
  // started_ is not moved after a send, so the delay only holds back the first one. With delay 0.5
  // and everyFrame, nothing goes out for half a second, then one event goes out per update, not
  // one every 0.5 seconds.
  if (engine().time.elapsed - started_ + 1e-6f < delay.value()) return;
  StateAction::sendEvent(sendEvent);
  if (!everyFrame) finish();
}
void SendEvent::describe(Describe<SendEvent>& d) {
  d.touches(Access::Home);
  d.category("Events").description("Sends an event to this state machine.");
  d.param("sendEvent", &SendEvent::sendEvent).required().tooltip("Event to send");
  d.param("delay", &SendEvent::delay).tooltip("Seconds to wait before sending");
  d.param("everyFrame", &SendEvent::everyFrame).tooltip(kEveryFrame);
}

// ---- SendEventToMachine -----------------------------------------------------------------------

void SendEventToMachine::reset() {
  targetObject.clear();
  machineName = StringVar::constant("");
  eventName = StringVar::none();
}
// The event travels by name, since a StateEvent takes its id from the machine it is bound in and
// the receiver may be another one. If no machine is found nothing is sent, but the action still
// finishes, so it cannot hold up its state.
void SendEventToMachine::enter() {
  SceneObject* o = resolve(targetObject);
  if (StateMachine* m = Runtime::findMachine(o, machineName.value()))
    m->sendEvent(std::string_view(eventName.value()), EventSender::action(*this));
  finish();
}
// This is the one action here that does not declare Access::Home; its enter can act on a machine
// of another object.
void SendEventToMachine::describe(Describe<SendEventToMachine>& d) {
  d.category("Events").description("Sends an event to a state machine on an object.");
  d.param("targetObject", &SendEventToMachine::targetObject)
      .required()
      .tooltip("Object carrying the machine");
  d.param("machineName", &SendEventToMachine::machineName)
      .tooltip("Machine name; empty for the first machine");
  d.param("eventName", &SendEventToMachine::eventName).required().tooltip("Event to send");
}

// ---- FloatAdd ---------------------------------------------------------------------------------

void FloatAdd::reset() {
  floatVariable = FloatVar::none();
  add = FloatVar::none();
  everyFrame = false;
  perSecond = false;
}
// With perSecond the amount is scaled by the frame time: add 30 at a frame of 0.02 seconds gives
// 0.6, which sums to 30 over 50 such frames. With perSecond but not everyFrame, only a single
// frame's share is added.
void FloatAdd::DoFloatAdd() {
  float a = perSecond ? add.value() * engine().time.frameDelta : add.value();
  floatVariable.setValue(floatVariable.value() + a);
}
void FloatAdd::enter() {
  DoFloatAdd();
  if (!everyFrame) finish();
}
// There is no everyFrame test here; the finish in enter is what has to stop the repeats.
void FloatAdd::update() { DoFloatAdd(); }
void FloatAdd::describe(Describe<FloatAdd>& d) {
  d.touches(Access::Home);
  d.category("Math").description("Adds a value to a float variable.");
  d.param("floatVariable", &FloatAdd::floatVariable).required().output().tooltip("Variable to change");
  d.param("add", &FloatAdd::add).required().tooltip("Amount to add");
  d.param("everyFrame", &FloatAdd::everyFrame).tooltip(kEveryFrame);
  d.param("perSecond", &FloatAdd::perSecond).tooltip("Add the amount per second instead of per frame");
}

// ---- StorePointerPosition -------------------------------------------------------------------------

void StorePointerPosition::reset() {
  storeResult = Vector3Var::none();
  everyFrame = false;
}
void StorePointerPosition::enter() {
  storeResult.setValue(engine().input.pointer);
  if (!everyFrame) finish();
}
void StorePointerPosition::update() { storeResult.setValue(engine().input.pointer); }
void StorePointerPosition::describe(Describe<StorePointerPosition>& d) {
  d.touches(Access::Home);
  d.category("Input").description("Stores the pointer position in screen pixels.");
  d.param("storeResult", &StorePointerPosition::storeResult)
      .required()
      .output()
      .tooltip("Where the position goes");
  d.param("everyFrame", &StorePointerPosition::everyFrame).tooltip(kEveryFrame);
}

// ---- KeyPressed / MouseButtonPressed ---------------------------------------------------------

void KeyPressed::reset() {
  key = Key::None;
  sendEvent = {};
  storeResult = BoolVar::none();
}
// There is no enter and no finish: the key is first looked at in an update, and the action keeps
// watching for as long as it is updated. A state holding it therefore does not come to the point
// where all its actions have finished.
void KeyPressed::update() {
  bool down = engine().input.pressed(key);
  // The flag is stored before the event goes out, so whatever reacts to the event can already read
  // true. An update without a press sets it back to false.
  storeResult.setValue(down);
  if (down) StateAction::sendEvent(sendEvent);
}
void KeyPressed::describe(Describe<KeyPressed>& d) {
  d.touches(Access::Home);
  d.category("Input").description("Sends an event when a key is pressed.");
  d.param("key", &KeyPressed::key).required().tooltip("Key to watch");
  d.param("sendEvent", &KeyPressed::sendEvent).tooltip("Event sent when the key goes down");
  d.param("storeResult", &KeyPressed::storeResult).output().tooltip("Whether the key went down this frame");
}

void MouseButtonPressed::reset() {
  button = 0;
  sendEvent = {};
  storeResult = BoolVar::none();
}
// Follows the same flow as KeyPressed, including the store before the send and the lack of a
// finish.
void MouseButtonPressed::update() {
  bool down = engine().input.buttonPressed(button);
  storeResult.setValue(down);
  if (down) StateAction::sendEvent(sendEvent);
}
void MouseButtonPressed::describe(Describe<MouseButtonPressed>& d) {
  d.touches(Access::Home);
  d.category("Input").description("Sends an event when a mouse button is pressed.");
  d.param("button", &MouseButtonPressed::button).tooltip("0 left, 1 right, 2 middle");
  d.param("sendEvent", &MouseButtonPressed::sendEvent).tooltip("Event sent when the button goes down");
  d.param("storeResult", &MouseButtonPressed::storeResult)
      .output()
      .tooltip("Whether the button went down this frame");
}

// ---- DebugLog ---------------------------------------------------------------------------------

void DebugLog::reset() {
  logLevel = LogLevel::Info;
  text = StringVar::constant("");
  everyFrame = false;
}
// The text is read at each write, so a bound variable is logged with its value at that moment.
void DebugLog::enter() {
  machine().write(logLevel, text.value(), this);
  if (!everyFrame) finish();
}
void DebugLog::update() { machine().write(logLevel, text.value(), this); }
void DebugLog::describe(Describe<DebugLog>& d) {
  d.touches(Access::Home);
  d.category("Debug").description("Writes a line to the state machine's log.");
  d.param("logLevel", &DebugLog::logLevel).tooltip("Info, Warning or Error");
  d.param("text", &DebugLog::text).tooltip("The line to write");
  d.param("everyFrame", &DebugLog::everyFrame).tooltip(kEveryFrame);
}

// A new action class needs its own line here. SetValue takes one line per value kind, because each
// instantiation is a separate type with its own name.
void registerBasicActions(Catalog& c) {
  c.addAction<Wait>();
  c.addAction<SendEvent>();
  c.addAction<SendEventToMachine>();
  c.addAction<SetValue<float, kSetFloat>>();
  c.addAction<SetValue<int, kSetInt>>();
  c.addAction<SetValue<bool, kSetBool>>();
  c.addAction<SetValue<std::string, kSetString>>();
  c.addAction<SetValue<Vector3, kSetVector3>>();
  c.addAction<FloatAdd>();
  c.addAction<StorePointerPosition>();
  c.addAction<KeyPressed>();
  c.addAction<MouseButtonPressed>();
  c.addAction<DebugLog>();
}

}  // namespace swkit
