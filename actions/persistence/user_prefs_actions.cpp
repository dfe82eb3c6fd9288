#include "actions/persistence/user_prefs_actions.hpp"

#include "actions/persistence/statewright_utils.hpp"
#include "actions/persistence/user_prefs_x.hpp"
#include "platform/engine/prefs.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

std::string_view varKindTitle(VarKind k) {
  switch (k) {
    case VarKind::Unknown:
      return "Unknown";
    case VarKind::Float:
      return "Float";
    case VarKind::Int:
      return "Int";
    case VarKind::Bool:
      return "Bool";
    case VarKind::SceneObject:
      return "SceneObject";
    case VarKind::String:
      return "String";
    case VarKind::Vector2:
      return "Vector2";
    case VarKind::Vector3:
      return "Vector3";
    case VarKind::Color:
      return "Color";
    case VarKind::Rect:
      return "Rect";
    case VarKind::Material:
      return "Material";
    case VarKind::Texture:
      return "Texture";
    case VarKind::Quaternion:
      return "Quaternion";
    case VarKind::Object:
      return "Object";
    case VarKind::Array:
      return "Array";
    case VarKind::Enum:
      return "Enum";
    case VarKind::Vector4:
      return "Vector4";
  }
  return "Unknown";
}

namespace {

constexpr const char* kUnsupportedSaving = "UserPrefsx does not support saving ";

// Kinds the preference actions store; the others are refused by name.
bool supported(VarKind k) {
  switch (k) {
    case VarKind::Float:
    case VarKind::Int:
    case VarKind::Bool:
    case VarKind::String:
    case VarKind::Vector2:
    case VarKind::Vector3:
    case VarKind::Rect:
    case VarKind::Quaternion:
    case VarKind::Color:
      return true;
    default:
      return false;
  }
}

// Pairs whose key slot is none with an empty text are skipped without a message.
bool skipped(const StringVar& key) { return key.isNone() && key.value().empty(); }

// Stops at the first refused pair and names its kind, not its index. The numeric comparison
// depends on the declaration order of VarKind: a kind numbered above Quaternion is refused without
// being listed, so inserting or moving enumerators changes the result.
std::string errorCheck(const std::vector<AnyVar>& values) {
  for (const AnyVar& v : values) {
    const int k = static_cast<int>(v.type);
    if (v.type == VarKind::SceneObject || v.type == VarKind::Material || v.type == VarKind::Texture ||
        k > static_cast<int>(VarKind::Quaternion) || v.type == VarKind::Unknown)
      return "UserPrefsx does not support " + std::string(varKindTitle(v.type));
  }
  return {};
}

// The value of a kind as it is stored when the pair's value names no variable.
DynamicValue blankValue(VarKind k) {
  switch (k) {
    case VarKind::Float:
      return 0.0f;
    case VarKind::Int:
      return 0;
    case VarKind::Bool:
      return false;
    case VarKind::String:
      return std::string();
    case VarKind::Vector2:
      return Vector2(0, 0);
    case VarKind::Vector3:
      return Vector3(0, 0, 0);
    case VarKind::Color:
      return Color::black();
    case VarKind::Rect:
      return Rect{};
    case VarKind::Quaternion:
      return identityQuaternion();
    default:
      return std::monostate{};
  }
}

// T has to be the type that belongs to kind. get_if yields null when v is none or holds another
// type, and the blank value steps in: an Int parameter whose variable is not found is stored as 0.
template <class T>
T valueOr(const DynamicValue& v, VarKind kind) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  return std::get<T>(blankValue(kind));
}

// The machine's variable of the kind and name, else the global one; nullptr when none matches.
Variable* variableOf(const StateMachine& m, VarKind kind, const std::string& name) {
  // The kind is part of the match, so a machine variable of another kind does not hide the global
  // one. With a Float "hp" in the machine and an Int "hp" among the globals, a request for Int
  // returns the global.
  Variable* v = m.variables.find(name);
  if (v && v->kind() == kind) return v;
  v = Runtime::of(m.engine()).globals.find(name);
  return v && v->kind() == kind ? v : nullptr;
}

template <class T>
void store(Variable* v, const T& value) {
  // Without a target the value is dropped silently. It has been read by then, so errors about a
  // bad record are logged even when no variable receives it.
  if (v) v->set<T>(value);
}

}  // namespace

// ---- UserPrefxSetValue ------------------------------------------------------------------------

void UserPrefxSetValue::reset() {
  // Starts with one blank pair, keeping both lists the same length.
  keys.assign(1, StringVar());
  values.assign(1, AnyVar());
}

void UserPrefxSetValue::enter() {
  Preferences& prefs = engine().service<Preferences>();
  const size_t n = std::min(keys.size(), values.size());
  for (size_t i = 0; i < n; ++i) {
    if (skipped(keys[i])) continue;
    const std::string& key = keys[i].value();
    const AnyVar& a = values[i];
    if (!supported(a.type)) {
      logError(kUnsupportedSaving + std::string(varKindTitle(a.type)));
      continue;
    }
    const DynamicValue v = a.useVariable && a.variableName.empty()
                               ? blankValue(a.type)
                               : StatewrightUtils::GetValueFromAnyVar(&machine(), &a);
    switch (a.type) {
      case VarKind::Float:
        prefs.setFloat(key, valueOr<float>(v, a.type));
        break;
      case VarKind::Int:
        prefs.setInt(key, valueOr<int>(v, a.type));
        break;
      case VarKind::String:
        prefs.setString(key, valueOr<std::string>(v, a.type));
        break;
      case VarKind::Bool:
        UserPrefsX::SetBool(prefs, key, valueOr<bool>(v, a.type));
        break;
      case VarKind::Vector2:
        UserPrefsX::SetVector2(prefs, key, valueOr<Vector2>(v, a.type));
        break;
      case VarKind::Vector3:
        UserPrefsX::SetVector3(prefs, key, valueOr<Vector3>(v, a.type));
        break;
      case VarKind::Rect:
        UserPrefsX::SetRect(prefs, key, valueOr<Rect>(v, a.type));
        break;
      case VarKind::Quaternion:
        UserPrefsX::SetQuaternion(prefs, key, valueOr<Quaternion>(v, a.type));
        break;
      case VarKind::Color:
        UserPrefsX::SetColor(prefs, key, valueOr<Color>(v, a.type));
        break;
      default:
        break;
    }
  }
  finish();
}

std::string UserPrefxSetValue::ErrorCheck() const { return errorCheck(values); }

void UserPrefxSetValue::describe(Describe<UserPrefxSetValue>& d) {
  d.category("Preferences").description("Stores values of several kinds in the preference store under keys.");
  d.check(&UserPrefxSetValue::ErrorCheck);
  d.param("keys", &UserPrefxSetValue::keys)
      .title("Key")
      .tooltip("Preference key of each pair (case-sensitive)");
  d.param("values", &UserPrefxSetValue::values).title("Value").tooltip("Value to store under the pair's key");
}

// ---- UserPrefsxGetValue -----------------------------------------------------------------------

void UserPrefsxGetValue::reset() {
  keys.assign(1, StringVar());
  values.assign(1, AnyVar());
}

void UserPrefsxGetValue::enter() {
  Preferences& prefs = engine().service<Preferences>();
  const PersistenceLog log(*this);
  // A database that could not be opened holds none of the stored values: say so to the machine,
  // and read only what this run set (a key it did not set leaves its variable as it is).
  const bool unreadable = !prefs.problem().empty();
  if (unreadable) logError("Preferences: " + prefs.problem() + "; stored values cannot be read");
  const size_t n = std::min(keys.size(), values.size());
  for (size_t i = 0; i < n; ++i) {
    if (skipped(keys[i])) continue;
    const std::string& key = keys[i].value();
    if (unreadable && !prefs.hasKey(key)) continue;
    const AnyVar& a = values[i];
    if (!supported(a.type)) {
      logError(kUnsupportedSaving + std::string(varKindTitle(a.type)));
      continue;
    }
    Variable* target = variableOf(machine(), a.type, a.variableName);
    switch (a.type) {
      case VarKind::Float:
        store(target, prefs.getFloat(key));
        break;
      case VarKind::Int:
        store(target, prefs.getInt(key));
        break;
      case VarKind::String:
        store(target, prefs.getString(key));
        break;
      case VarKind::Bool:
        store(target, UserPrefsX::GetBool(prefs, key));
        break;
      case VarKind::Vector2:
        store(target, UserPrefsX::GetVector2(prefs, key, log));
        break;
      case VarKind::Vector3:
        store(target, UserPrefsX::GetVector3(prefs, key, log));
        break;
      case VarKind::Rect:
        store(target, UserPrefsX::GetRect(prefs, key, log));
        break;
      case VarKind::Quaternion:
        store(target, UserPrefsX::GetQuaternion(prefs, key, log));
        break;
      case VarKind::Color:
        store(target, UserPrefsX::GetColor(prefs, key, log));
        break;
      default:
        break;
    }
  }
  finish();
}

std::string UserPrefsxGetValue::ErrorCheck() const { return errorCheck(values); }

void UserPrefsxGetValue::describe(Describe<UserPrefsxGetValue>& d) {
  d.category("Preferences")
      .description("Reads values of several kinds from the preference store into variables.");
  d.check(&UserPrefsxGetValue::ErrorCheck);
  d.param("keys", &UserPrefsxGetValue::keys)
      .title("Key")
      .tooltip("Preference key of each pair (case-sensitive)");
  d.param("values", &UserPrefsxGetValue::values)
      .title("Value")
      .tooltip("Kind to read and the variable that receives it");
}

}  // namespace swkit
