#pragma once
// Type declarations: each component and action class declares its fields once, in order, with
// their metadata. Loading from scene files, listings, dumps, cloning and checks all read that one
// declaration.
//
//   void PlicoBend::describe(Describe<PlicoBend>& d) {
//     d.category("Deformers").description("Bends the mesh.");
//     d.field("angle", &PlicoBend::angle).tooltip("Bend angle");
//   }

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

using Json = nlohmann::ordered_json;
class BindContext;  // state-machine binding of variable slots (platform/fsm)
class Variable;     // state-machine variables (platform/fsm)

/// What an action's hooks may touch beyond the action itself, declared once in its describe.
/// The runtime runs a machine on a worker thread only when every action of it stays at home
/// (docs/lifecycle.md, "Threads"); the others run on the main thread, in scene order.
enum class Access : uint8_t {
  /// Anything: other objects, global variables, other machines, the event data, creation and
  /// destruction, routines, services, files and the network. What an action that declares
  /// nothing is taken to touch.
  Scene = 0,
  /// Its machine (the variables its slots are bound to, its state, events to itself, its log)
  /// and the objects its parameters name, with their components and transforms, as long as they
  /// lie in the machine's home: the machine's object and that object's children. Reads the
  /// frame's time, input and screen.
  Home = 1,
  /// With Home: reads the main camera too (looked up by its tag).
  ReadsMainCamera = 2,
};
constexpr Access operator|(Access a, Access b) {
  return static_cast<Access>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool has(Access set, Access t) {
  return (static_cast<uint8_t>(set) & static_cast<uint8_t>(t)) != 0;
}

/// What a declared field lets its action reach beyond itself. FieldTraits<M>::reach reports it,
/// and the runtime's check of where a machine may run listens.
class Reach {
public:
  virtual ~Reach() = default;
  /// A variable the field's slot is bound to (after preparation).
  virtual void variable(const Variable& v) = 0;
  /// A scene object or component the field names; nullptr names nothing.
  virtual void object(const Object* o) = 0;
  /// The owner of the action's machine.
  virtual void owner() = 0;
  /// Something only known while running: an object a variable holds, a variable named by text.
  virtual void unknown() = 0;
};

/// A scene-file load error: the file, the JSON path and what was expected.
class LoadError : public std::runtime_error {
public:
  LoadError(std::string file, std::string path, std::string message);
  const std::string file, jsonPath, message;
};

/// What a field loader needs: where it is (for messages), the engine, and deferred resolution of
/// object paths (objects may be declared later in the file).
class LoadContext {
public:
  LoadContext(Engine& e, std::string fileName) : engine(e), file(std::move(fileName)) {}
  virtual ~LoadContext() = default;

  Engine& engine;
  std::string file;
  /// The object whose component or machine is being loaded (nullptr at the top level).
  SceneObject* object = nullptr;

  /// The JSON path of what is being read, such as "/objects/0/components/1/angle".
  std::string path() const;
  /// Throws a LoadError naming the file, the path and what was expected.
  [[noreturn]] void fail(std::string_view what) const;
  /// Runs `f` once every object of the file exists (object paths resolve then).
  virtual void defer(std::function<void()> f) = 0;
  /// An object by path ("Root/Child"), searched from the scene roots; nullptr when missing.
  virtual SceneObject* findObject(std::string_view path) = 0;

  /// Pushes a path segment for the lifetime of the scope.
  class Scope {
  public:
    Scope(LoadContext& c, std::string seg) : c_(c) { c_.segments_.push_back(std::move(seg)); }
    Scope(LoadContext& c, size_t i) : Scope(c, std::to_string(i)) {}
    ~Scope() { c_.segments_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    LoadContext& c_;
  };

  /// Saved path segments, for deferred work that reports errors later.
  std::vector<std::string> segments() const { return segments_; }
  void setSegments(std::vector<std::string> s) { segments_ = std::move(s); }

private:
  std::vector<std::string> segments_;
};

/// Kind names used in messages and listings ("a number", "an array of 3 numbers").
std::string_view jsonTypeName(const Json& j);

/// How a field of type T is read from and written to JSON. Specialise for new field types.
template <class T, class = void>
struct FieldTraits;

/// Whether FieldTraits<T> is defined where it is used (its header included).
template <class T>
concept HasFieldTraits = requires {
  FieldTraits<T>::kind();
};

/// Names of an enumeration's members, for scene files and listings. Specialise per enumeration:
///   template <> struct EnumNames<PlicoAxis> { static constexpr std::pair<const char*, int> items[] = {{"X",
///   0}, ...}; };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::items;
};

/// One declared field (designer parameter) of a type.
struct FieldDesc {
  std::string name;                  ///< declared name, as scene files spell it
  std::string kind;                  ///< kind shown in listings ("FloatVar", "bool", "enum PlicoAxis")
  std::string tooltip;               ///< one-line meaning
  std::string title;                 ///< editor title, if it differs from the name
  std::string section;               ///< editor section header that starts here
  std::string hint;                  ///< variable-picker hint
  std::string mustCarry;             ///< component type the chosen object must carry
  std::vector<std::string> choices;  ///< an enumeration's members, as scene files name them
  bool required = false;             ///< must be given a value
  bool hidden = false;               ///< internal state: dumped but not loaded or listed as a parameter
  bool secret = false;               ///< a secret: dumps mask it, and the variable it is bound to
  bool output = false;     ///< the type writes its result into this slot: it takes a variable of its kind
  bool readsOnly = false;  ///< the objects the field names are only read, never written
  std::function<void(void*, const Json&, LoadContext&)> load;
  std::function<Json(const void*)> dump;
  std::function<void(void*, const void*)> copy;
  std::function<void(void*, BindContext&)> bind;  ///< set for fields holding variable slots
  std::function<void(void*)> fill;  ///< after loading: what missing stored data becomes (slots, targets)
  /// Slots and targets: whether the field holds no slot at all. Listings tell a cleared slot from a
  /// constant one whose value dumps as null (a constant holding no object).
  std::function<bool(const void*)> cleared;
  /// Reports the variables and objects the field reaches (set for fields that can hold any).
  std::function<void(const void*, Reach&)> reach;
};

enum class TypeRole { Component, Action };

/// The declaration of one component or action class.
class TypeInfo {
public:
  std::string name;
  std::string category;
  std::string description;
  TypeRole role = TypeRole::Component;
  std::vector<FieldDesc> fields;
  size_t size = 0;
  size_t align = 0;
  /// Actions: constructs the action in `mem` (size/align above) and returns it.
  std::function<void*(void* mem)> construct;
  std::function<void(void*)> destroy;
  /// Components: makes a new one.
  std::function<std::unique_ptr<Component>()> createComponent;
  /// Components with state beyond their fields (state machines) copy themselves.
  std::function<void(const Component& src, Component& dst)> cloneExtra;
  /// Actions: which of update, lateUpdate and fixedStep the type overrides (bits 1, 2, 4).
  uint8_t actionHooks = 7;
  /// Actions: what the hooks may touch (Access::Scene unless the type declares otherwise), and,
  /// when it depends on the parameters, the answer for one instance.
  Access touches = Access::Scene;
  std::function<Access(const void*)> touchesFor;
  /// What one action of this type may touch now.
  Access touchesOf(const void* action) const { return touchesFor ? touchesFor(action) : touches; }
  /// Components: hides the type from listings (engine internals).
  bool internal = false;
  /// Optional configuration check of one loaded instance (action or component): what is wrong
  /// with its parameters in words, or an empty text when they are valid. `swplay check` reports
  /// it; editor-time checks of the catalogue are written as this function.
  std::function<std::string(const void*)> check;
  /// Events the type sends by name on its own, beside its StateEvent parameters (a component that
  /// forwards notifications as events, say); `swplay check` counts them as sent.
  std::vector<std::string> sends;

  const FieldDesc* field(std::string_view n) const;
};

/// All declared types by name, in registration order.
class TypeRegistry {
public:
  TypeRegistry() = default;
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;
  TypeRegistry(TypeRegistry&&) = default;

  const TypeInfo* find(std::string_view name) const;
  const std::vector<std::unique_ptr<TypeInfo>>& all() const { return types_; }

  template <class T>
  TypeInfo& addComponent();
  template <class T>
  TypeInfo& addAction();
  /// Drops every type registered after the first `count` (undoes a registration that failed).
  void truncate(size_t count);

private:
  TypeInfo& add(std::unique_ptr<TypeInfo> t);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  // Types by name, for find(): a scene of 100,000 machines looks a type up for every action and
  // component. The keys view the names the types own (each type stays where it was made).
  std::unordered_map<std::string_view, const TypeInfo*> byName_;
};

/// Chained metadata of one field.
class FieldBuilder {
public:
  explicit FieldBuilder(FieldDesc& f) : f_(f) {}
  FieldBuilder& tooltip(std::string t) {
    f_.tooltip = std::move(t);
    return *this;
  }
  FieldBuilder& title(std::string t) {
    f_.title = std::move(t);
    return *this;
  }
  FieldBuilder& section(std::string t) {
    f_.section = std::move(t);
    return *this;
  }
  FieldBuilder& hint(std::string t) {
    f_.hint = std::move(t);
    return *this;
  }
  FieldBuilder& required(bool r = true) {
    f_.required = r;
    return *this;
  }
  template <class C>
  FieldBuilder& mustCarry() {
    f_.mustCarry = C::kTypeName;
    return *this;
  }
  FieldBuilder& mustCarry(std::string typeName) {
    f_.mustCarry = std::move(typeName);
    return *this;
  }
  FieldBuilder& hidden() {
    f_.hidden = true;
    return *this;
  }
  FieldBuilder& secret() {
    f_.secret = true;
    return *this;
  }
  /// The objects the field names are only read (a camera to project through, targets to frame):
  /// they may lie outside the machine's home without keeping it on the main thread, as long as
  /// nothing that runs beside it writes them.
  FieldBuilder& readsOnly() {
    f_.readsOnly = true;
    return *this;
  }
  /// The type stores a result into this slot; `swplay check` wants a variable of the slot's own kind there.
  FieldBuilder& output() {
    f_.output = true;
    return *this;
  }
  /// Missing stored data leaves the slot cleared instead of filling it with an empty constant.
  FieldBuilder& staysClearedWhenMissing() {
    f_.fill = nullptr;
    return *this;
  }
  FieldDesc& desc() { return f_; }

private:
  FieldDesc& f_;
};

/// The declaration builder handed to T::describe.
template <class T>
class Describe {
public:
  explicit Describe(TypeInfo& info) : info_(info) {}
  Describe& category(std::string c) {
    info_.category = std::move(c);
    return *this;
  }
  Describe& description(std::string d) {
    info_.description = std::move(d);
    return *this;
  }
  /// Declares the configuration check: a const member function (`std::string ErrorCheck() const`)
  /// or a callable taking `const T&`, giving an empty text when the configuration is valid.
  template <class F>
  Describe& check(F f) {
    static_assert(std::is_invocable_r_v<std::string, F, const T&>, "a check takes const T& and gives a text");
    info_.check = [f](const void* o) -> std::string { return std::invoke(f, *static_cast<const T*>(o)); };
    return *this;
  }

  /// Declares what the type's hooks may touch (actions; Access::Scene when not declared).
  Describe& touches(Access t) {
    info_.touches = t;
    info_.touchesFor = nullptr;
    return *this;
  }
  /// The same, decided for each instance from its parameters: `f(const T&)` gives an Access.
  template <class F>
  requires std::is_invocable_r_v<Access, F, const T&> Describe& touches(F f) {
    info_.touches = Access::Scene;
    info_.touchesFor = [f](const void* o) { return std::invoke(f, *static_cast<const T*>(o)); };
    return *this;
  }

  /// Declares the events the type sends by name on its own (not through StateEvent parameters).
  Describe& sends(std::vector<std::string> events) {
    info_.sends = std::move(events);
    return *this;
  }

  /// Declares a field by member pointer. Fields are listed in the order of these calls.
  template <class M, class Base>
  FieldBuilder field(std::string name, M Base::*member) {
    static_assert(std::is_base_of_v<Base, T>, "member of another class");
    static_assert(HasFieldTraits<M>,
                  "swkit: this field's type has no FieldTraits, so it cannot be loaded, listed or dumped. "
                  "The slots (FloatVar, Vector3Var, ...), OwnerDefault, StateEvent, the any-kind parameters "
                  "and Key get theirs from <swkit/swkit.hpp> (platform/fsm/fsm_traits.hpp and "
                  "platform/fsm/basic_actions.hpp); a type of your own needs a FieldTraits specialisation.");
    FieldDesc& f = info_.fields.emplace_back();
    f.name = std::move(name);
    f.kind = std::string(FieldTraits<M>::kind());
    if constexpr (requires { FieldTraits<M>::choices(); }) f.choices = FieldTraits<M>::choices();
    f.load = [member](void* o, const Json& j, LoadContext& c) {
      FieldTraits<M>::load(static_cast<T*>(o)->*member, j, c);
    };
    f.dump = [member](const void* o) { return FieldTraits<M>::dump(static_cast<const T*>(o)->*member); };
    f.copy = [member](void* d, const void* s) {
      static_cast<T*>(d)->*member = static_cast<const T*>(s)->*member;
    };
    if constexpr (requires(M & m, BindContext & b) { FieldTraits<M>::bind(m, b); }) {
      f.bind = [member](void* o, BindContext& b) { FieldTraits<M>::bind(static_cast<T*>(o)->*member, b); };
    }
    if constexpr (requires(M & m) { FieldTraits<M>::fill(m); }) {
      f.fill = [member](void* o) { FieldTraits<M>::fill(static_cast<T*>(o)->*member); };
    }
    if constexpr (requires(const M& m) { FieldTraits<M>::cleared(m); }) {
      f.cleared = [member](const void* o) {
        return FieldTraits<M>::cleared(static_cast<const T*>(o)->*member);
      };
    }
    if constexpr (requires(const M& m, Reach& r) { FieldTraits<M>::reach(m, r); }) {
      f.reach = [member](const void* o, Reach& r) {
        FieldTraits<M>::reach(static_cast<const T*>(o)->*member, r);
      };
    }
    return FieldBuilder(f);
  }
  /// Same as field: actions call their fields parameters.
  template <class M, class Base>
  FieldBuilder param(std::string name, M Base::*member) {
    return field(std::move(name), member);
  }

  TypeInfo& info() { return info_; }

private:
  TypeInfo& info_;
};

/// Frame hooks an action type overrides: 1 update, 2 lateUpdate, 4 fixedStep. A member pointer to
/// an inherited hook names the base that declared it, so a type that overrides nothing names the base.
template <class T>
constexpr uint8_t actionHookMaskOf() {
  uint8_t m = 0;
  if constexpr (requires { typename T::HookBase; }) {
    using Base = void (T::HookBase::*)();
    if constexpr (!std::is_same_v<decltype(&T::update), Base>) m |= 1;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), Base>) m |= 2;
    if constexpr (!std::is_same_v<decltype(&T::fixedStep), Base>) m |= 4;
  } else {
    m = 7;
  }
  return m;
}

template <class T>
TypeInfo& TypeRegistry::addComponent() {
  auto t = std::make_unique<TypeInfo>();
  t->name = T::kTypeName;
  t->role = TypeRole::Component;
  t->size = sizeof(T);
  t->align = alignof(T);
  t->createComponent = [] {
    auto c = std::unique_ptr<Component>(new T());
    c->setCallbacks(callbackMaskOf<T>());
    return c;
  };
  Describe<T> d(*t);
  T::describe(d);
  return add(std::move(t));
}

template <class T>
TypeInfo& TypeRegistry::addAction() {
  auto t = std::make_unique<TypeInfo>();
  t->name = T::kTypeName;
  t->role = TypeRole::Action;
  t->size = sizeof(T);
  t->align = alignof(T);
  t->construct = [](void* mem) -> void* { return new (mem) T(); };
  if constexpr (requires { typename T::HookBase; }) {
    // The runtime uses the constructed object both as T and as its action base: the base must
    // start the object (single inheritance, or the action base first).
    static_assert(std::is_base_of_v<typename T::HookBase, T>);
    alignas(T) unsigned char probe[sizeof(T)];
    const T* fake = reinterpret_cast<const T*>(probe);
    if (static_cast<const void*>(static_cast<const typename T::HookBase*>(fake)) !=
        static_cast<const void*>(fake))
      throw std::logic_error(std::string("action class ") + T::kTypeName +
                             " must start with its action base");
  }
  t->destroy = [](void* p) { static_cast<T*>(p)->~T(); };
  t->actionHooks = actionHookMaskOf<T>();
  Describe<T> d(*t);
  T::describe(d);
  return add(std::move(t));
}

// ---- field traits of the engine's value types ------------------------------------------------

namespace detail {
float readFloat(const Json& j, LoadContext& c);
int readInt(const Json& j, LoadContext& c);
bool readBool(const Json& j, LoadContext& c);
std::string readString(const Json& j, LoadContext& c);
/// Reads an array of exactly `n` numbers (n = 2, 3, 4).
void readFloats(const Json& j, LoadContext& c, float* out, size_t n, std::string_view what);
Quaternion readQuaternion(const Json& j, LoadContext& c);
Color readColor(const Json& j, LoadContext& c);
Rect readRect(const Json& j, LoadContext& c);
int readEnum(const Json& j, LoadContext& c, std::string_view enumName,
             const std::pair<const char*, int>* items, size_t count);
Json dumpEnum(int v, const std::pair<const char*, int>* items, size_t count);
/// Resolves an object path once all objects exist; fails the load when nothing has that path.
void deferObject(const Json& j, LoadContext& c, std::function<void(SceneObject*)> set);
std::string objectPathOf(const Object* o);
Json dumpRef(const Object* o);
Component* componentOf(SceneObject* o, std::string_view typeName);
}  // namespace detail

template <>
struct FieldTraits<float> {
  static std::string_view kind() { return "float"; }
  static void load(float& v, const Json& j, LoadContext& c) { v = detail::readFloat(j, c); }
  static Json dump(float v) { return v; }
};
template <>
struct FieldTraits<int> {
  static std::string_view kind() { return "int"; }
  static void load(int& v, const Json& j, LoadContext& c) { v = detail::readInt(j, c); }
  static Json dump(int v) { return v; }
};
template <>
struct FieldTraits<bool> {
  static std::string_view kind() { return "bool"; }
  static void load(bool& v, const Json& j, LoadContext& c) { v = detail::readBool(j, c); }
  static Json dump(bool v) { return v; }
};
template <>
struct FieldTraits<std::string> {
  static std::string_view kind() { return "string"; }
  static void load(std::string& v, const Json& j, LoadContext& c) { v = detail::readString(j, c); }
  static Json dump(const std::string& v) { return v; }
};
template <>
struct FieldTraits<Vector2> {
  static std::string_view kind() { return "Vector2"; }
  static void load(Vector2& v, const Json& j, LoadContext& c) {
    detail::readFloats(j, c, &v.x, 2, "2 numbers");
  }
  static Json dump(Vector2 v) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldTraits<Vector3> {
  static std::string_view kind() { return "Vector3"; }
  static void load(Vector3& v, const Json& j, LoadContext& c) {
    detail::readFloats(j, c, &v.x, 3, "3 numbers");
  }
  static Json dump(Vector3 v) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldTraits<Vector4> {
  static std::string_view kind() { return "Vector4"; }
  static void load(Vector4& v, const Json& j, LoadContext& c) {
    detail::readFloats(j, c, &v.x, 4, "4 numbers");
  }
  static Json dump(Vector4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
};
template <>
struct FieldTraits<Quaternion> {
  static std::string_view kind() { return "Quaternion"; }
  static void load(Quaternion& v, const Json& j, LoadContext& c) { v = detail::readQuaternion(j, c); }
  static Json dump(Quaternion q) { return Json::array({q.x, q.y, q.z, q.w}); }
};
template <>
struct FieldTraits<Color> {
  static std::string_view kind() { return "Color"; }
  static void load(Color& v, const Json& j, LoadContext& c) { v = detail::readColor(j, c); }
  static Json dump(Color v) { return Json::array({v.r, v.g, v.b, v.a}); }
};
template <>
struct FieldTraits<Rect> {
  static std::string_view kind() { return "Rect"; }
  static void load(Rect& v, const Json& j, LoadContext& c) { v = detail::readRect(j, c); }
  static Json dump(Rect v) { return Json::array({v.x, v.y, v.width, v.height}); }
};

template <NamedEnum E>
struct FieldTraits<E> {
  static std::string_view kind() { return EnumNames<E>::kName; }
  static void load(E& v, const Json& j, LoadContext& c) {
    v = static_cast<E>(
        detail::readEnum(j, c, EnumNames<E>::kName, EnumNames<E>::items, std::size(EnumNames<E>::items)));
  }
  static Json dump(E v) {
    return detail::dumpEnum(static_cast<int>(v), EnumNames<E>::items, std::size(EnumNames<E>::items));
  }
  static std::vector<std::string> choices() {
    std::vector<std::string> out;
    for (const auto& [name, value] : EnumNames<E>::items) out.emplace_back(name);
    return out;
  }
};

/// A reference to a scene object, written as its path.
template <>
struct FieldTraits<Ref<SceneObject>> {
  static std::string_view kind() { return "SceneObject"; }
  static void load(Ref<SceneObject>& v, const Json& j, LoadContext& c) {
    detail::deferObject(j, c, [&v](SceneObject* o) { v = Ref<SceneObject>(o); });
  }
  static Json dump(const Ref<SceneObject>& v) { return detail::dumpRef(v.get()); }
  static void reach(const Ref<SceneObject>& v, Reach& r) { r.object(v.get()); }
};

/// A reference to a component, written as the path of the object that carries it.
template <class C>
requires(std::is_base_of_v<Component, C>) struct FieldTraits<Ref<C>> {
  static std::string_view kind() { return C::kTypeName; }
  static void load(Ref<C>& v, const Json& j, LoadContext& c) {
    auto segs = c.segments();
    detail::deferObject(j, c, [&v, &c, segs](SceneObject* o) {
      if (!o) {
        v = nullptr;
        return;
      }
      auto* comp = dynamic_cast<C*>(detail::componentOf(o, C::kTypeName));
      if (!comp) {
        c.setSegments(segs);
        c.fail(std::string("an object carrying ") + C::kTypeName);
      }
      v = Ref<C>(comp);
    });
  }
  static Json dump(const Ref<C>& v) {
    const C* p = v.get();
    return p ? detail::dumpRef(static_cast<const Component*>(p)->owner()) : Json(nullptr);
  }
  static void reach(const Ref<C>& v, Reach& r) { r.object(static_cast<const Component*>(v.get())); }
};

/// A list of any field type, written as a JSON array.
template <class T>
struct FieldTraits<std::vector<T>> {
  static std::string kindName() { return std::string(FieldTraits<T>::kind()) + "[]"; }
  static std::string_view kind() {
    static const std::string k = kindName();  // constant once built
    return k;
  }
  static void load(std::vector<T>& v, const Json& j, LoadContext& c) {
    if (!j.is_array()) c.fail("an array");
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      LoadContext::Scope s(c, i);
      FieldTraits<T>::load(v[i], j[i], c);
    }
  }
  static Json dump(const std::vector<T>& v) {
    Json a = Json::array();
    for (const T& e : v) a.push_back(FieldTraits<T>::dump(e));
    return a;
  }
  static void bind(std::vector<T>& v, BindContext& b) requires requires(T& e, BindContext& bc) {
    FieldTraits<T>::bind(e, bc);
  }
  {
    for (T& e : v) FieldTraits<T>::bind(e, b);
  }
  static void fill(std::vector<T>& v) requires requires(T& e) { FieldTraits<T>::fill(e); }
  {
    for (T& e : v) FieldTraits<T>::fill(e);
  }
  static void reach(const std::vector<T>& v, Reach& r) requires requires(const T& e, Reach& rr) {
    FieldTraits<T>::reach(e, rr);
  }
  {
    for (const T& e : v) FieldTraits<T>::reach(e, r);
  }
};

}  // namespace swkit
