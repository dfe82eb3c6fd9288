#pragma once
// A recording probe action for whole-scene tests, registered only in the tests' own catalogue.
// Each hook appends "label.hook@frame" to the engine's ProbeRecord; the probe can finish, send
// events, set the fixed-step flag, and write or read the shared event data in a chosen hook.

#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {

/// What the probes (and the machines' events) did, in order.
class ProbeRecord : public EngineService {
public:
  using EngineService::EngineService;
  std::vector<std::string> lines;
};

class LifecycleProbe final : public StateAction {
public:
  static constexpr const char* kTypeName = "Probe";
  std::string label;
  std::string finishIn;       ///< hook in which the probe finishes
  std::string eventIn;        ///< hook in which the probe sends `event`
  std::string event;          ///< event names to send, separated by spaces
  std::string eventTo;        ///< object path of the machine to send to (empty: this machine)
  int atFrame = 0;            ///< finish and send only in this frame (0: whenever the hook runs)
  std::string fixedIn;        ///< hook in which the probe sets the handle-fixed-step flag
  std::string throwIn;        ///< hook that throws
  bool late = false;          ///< asks for late updates at init
  std::string data;           ///< text put into the event data before sending
  bool readData = false;      ///< records the event data's text on entry
  bool countEntries = false;  ///< records the entry count, a field kept between activations
  int entries = 0;

  void init() override {
    if (late) requestLateUpdate();
    rec("init");
  }
  void enter() override {
    ++entries;
    rec("enter");
  }
  void update() override { rec("update"); }
  void lateUpdate() override { rec("lateUpdate"); }
  void fixedStep() override { rec("fixedStep"); }
  void exit() override { rec("exit"); }

  static void describe(Describe<LifecycleProbe>& d) {
    d.category("Test").description("Records its hooks.");
    d.param("label", &LifecycleProbe::label);
    d.param("finishIn", &LifecycleProbe::finishIn);
    d.param("eventIn", &LifecycleProbe::eventIn);
    d.param("event", &LifecycleProbe::event);
    d.param("eventTo", &LifecycleProbe::eventTo);
    d.param("atFrame", &LifecycleProbe::atFrame);
    d.param("fixedIn", &LifecycleProbe::fixedIn);
    d.param("throwIn", &LifecycleProbe::throwIn);
    d.param("late", &LifecycleProbe::late);
    d.param("data", &LifecycleProbe::data);
    d.param("readData", &LifecycleProbe::readData);
    d.param("countEntries", &LifecycleProbe::countEntries);
  }

private:
  void rec(const std::string& hook) {
    Engine& e = engine();
    std::string at = "@" + std::to_string(e.frame());
    std::string line = label + "." + hook;
    if (hook == "enter" && countEntries) line += "#" + std::to_string(entries);
    e.service<ProbeRecord>().lines.push_back(line + at);
    if (hook == "enter" && readData)
      e.service<ProbeRecord>().lines.push_back(label + ".data=" + Runtime::of(e).eventData.stringData + at);
    bool now = atFrame == 0 || atFrame == e.frame();
    if (fixedIn == hook) setHandleFixedStep(true);
    if (throwIn == hook) throw std::runtime_error("probe failed");
    if (now && eventIn == hook) send();
    if (now && finishIn == hook) finish();
  }
  void send() {
    if (!data.empty()) Runtime::of(engine()).eventData.stringData = data;
    std::istringstream names(event);
    for (std::string name; names >> name;) {
      if (eventTo.empty()) {
        sendEvent(std::string_view(name));
      } else if (StateMachine* m = Runtime::findMachine(engine().findPath(eventTo), "")) {
        m->sendEvent(std::string_view(name));
      }
    }
  }
};

inline const Catalog& lifecycleCatalog() {
  static const Catalog c = [] {
    Catalog cat;
    cat.addAction<LifecycleProbe>();
    return cat;
  }();
  return c;
}

/// A scene loaded with the probe catalogue; machine events are recorded as "Machine!EVENT@frame".
struct ProbeScene {
  explicit ProbeScene(const std::string& json) : engine(&lifecycleCatalog()) {
    engine.time.fixedStep = 1.0f / 60;  // one fixed step per frame
    Runtime::of(engine).tracer = [this](const Json& j) {
      if (j.value("type", "") != "event") return;
      std::string m = j.value("machine", "");
      lines().push_back(m.substr(m.rfind('/') + 1) + "!" + j.value("event", "") + "@" +
                        std::to_string(j.value("frame", 0)));
    };
    loadScene(engine, lifecycleCatalog(), parseJson(json, "lifecycle.json"), "lifecycle.json");
  }
  Engine engine;
  std::vector<std::string>& lines() { return engine.service<ProbeRecord>().lines; }
  StateMachine* machine(const char* path, const char* name = "") {
    return Runtime::findMachine(engine.findPath(path), name);
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) engine.step(1.0f / 60);
  }
};

}  // namespace swkit::test
