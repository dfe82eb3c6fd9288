/*
 * Finds the default field values of a type by building one instance and dumping its fields. The
 * result is cached per TypeInfo address, so later queries reuse it. tryLoad() loads candidate
 * values into that same cached instance and reports the LoadError, if one is thrown.
 */
#include "player/core/type_defaults.hpp"

#include "platform/engine/engine.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

namespace {

/// Loads values alone: object paths are never resolved (their work is dropped) and no variable
/// is found, so only what the value itself says can fail.
class TrialContext final : public FsmLoadContext {
public:
  using FsmLoadContext::FsmLoadContext;
  void defer(std::function<void()>) override {}
  SceneObject* findObject(std::string_view) override { return nullptr; }
};

}  // namespace

TypeDefaults::TypeDefaults(const Catalog& catalog) : engine_(std::make_unique<Engine>(&catalog)) {
  // Hooks that reach for their machine or owner find one.
  machine_ = engine_->createObject("Defaults")->addComponent<StateMachine>();
  state_ = &machine_->addState("Defaults");
}

TypeDefaults::~TypeDefaults() = default;

const std::vector<Json>& TypeDefaults::of(const TypeInfo& t) { return entry(t).values; }

// An index past the type's fields throws std::out_of_range.
bool TypeDefaults::cleared(const TypeInfo& t, size_t i) { return entry(t).cleared.at(i); }

std::optional<LoadError> TypeDefaults::tryLoad(const TypeInfo& t, const FieldDesc& f, const Json& value,
                                               const std::string& file, const std::string& path) {
  // entry() dumps the defaults before a trial load can alter the instance, so of() keeps returning
  // the original values.
  void* instance = entry(t).instance;
  if (!instance || !f.load) return std::nullopt;
  TrialContext c(*engine_, file);
  std::vector<std::string> segments;
  // Starts at 1 to skip the leading slash: "/a/0" gives "a" and "0", and an empty path gives no
  // segments.
  for (size_t at = 1; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    segments.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  c.setSegments(std::move(segments));
  try {
    f.load(instance, value, c);
  } catch (const LoadError& e) {
    return e;
  }
  return std::nullopt;
}

const TypeDefaults::Entry& TypeDefaults::entry(const TypeInfo& t) {
  auto it = cache_.find(&t);
  if (it != cache_.end()) return it->second;
  Entry e;
  // Pushes to both lists for every field, even one without a dump, so their indexes match
  // t.fields.
  auto read = [&e, &t](const void* o) {
    for (const FieldDesc& f : t.fields) {
      e.values.push_back(f.dump ? f.dump(o) : Json());
      e.cleared.push_back(f.cleared && f.cleared(o));
    }
  };
  if (t.role == TypeRole::Action && t.construct) {
    StateAction* a = machine_->createAction(*state_, t);
    a->reset();
    read(a);
    e.instance = a;
  } else if (t.createComponent) {
    e.component = t.createComponent();
    read(e.component.get());
    e.instance = e.component.get();
  } else {
    // With no instance to read, each field gets a null value and a false flag.
    e.values.resize(t.fields.size());
    e.cleared.resize(t.fields.size());
  }
  return cache_.emplace(&t, std::move(e)).first->second;
}

}  // namespace swkit
