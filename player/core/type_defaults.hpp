#pragma once
// The values a type's fields hold before a scene file gives any: an action as constructed and
// reset (the editor defaults), a component as constructed. The catalogue page lists them and the
// validator compares required parameters with them.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/reflect.hpp"

namespace swkit {

class Catalog;
class StateMachine;
struct State;

class TypeDefaults {
public:
  explicit TypeDefaults(const Catalog& catalog);
  ~TypeDefaults();
  TypeDefaults(const TypeDefaults&) = delete;
  TypeDefaults& operator=(const TypeDefaults&) = delete;

  /// One dumped value per declared field, in declaration order (null where a field has no dump).
  const std::vector<Json>& of(const TypeInfo& t);
  /// Whether field `i` of `t` holds no slot at all; false for fields that are not slots or targets.
  /// A constant slot holding no object dumps as null too, and only this tells the two apart.
  bool cleared(const TypeInfo& t, size_t i);
  /// Reads `value` into field `f` of a spare instance of `t`, as the loader would, without
  /// binding variables or resolving object paths: the error a constant of the wrong kind makes
  /// (at `path` of `file`), else nothing.
  std::optional<LoadError> tryLoad(const TypeInfo& t, const FieldDesc& f, const Json& value,
                                   const std::string& file, const std::string& path);

private:
  std::unique_ptr<Engine> engine_;  // actions are built in a machine of their own
  StateMachine* machine_ = nullptr;
  State* state_ = nullptr;
  struct Entry {
    std::vector<Json> values;
    std::vector<bool> cleared;
    void* instance = nullptr;              ///< the spare instance tryLoad reads into
    std::unique_ptr<Component> component;  ///< its owner, for components
  };
  const Entry& entry(const TypeInfo& t);
  std::map<const TypeInfo*, Entry> cache_;
};

}  // namespace swkit
