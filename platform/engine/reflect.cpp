/*
 * Converts JSON values to engine values and back for declared fields, and looks up declared types
 * by name. A field's load function hands its JSON to a reader here, which either gives the
 * converted value or throws through LoadContext::fail, naming the file and the path made of the
 * current segments. Scope objects push and pop those segments, so a path is right only while its
 * scopes are alive. Object references take two steps: deferObject checks the JSON kind at once,
 * then leaves the lookup to a callback run when the objects exist.
 */
#include "platform/engine/reflect.hpp"

#include <cmath>
#include <limits>

#include "platform/engine/engine.hpp"

namespace swkit {

// The base is initialised before the members, so the full text is composed before the arguments
// are moved from. An empty path prints as "/", while jsonPath stays empty.
LoadError::LoadError(std::string f, std::string p, std::string m)
    : std::runtime_error(f + ": " + (p.empty() ? "/" : p) + ": " + m),
      file(std::move(f)),
      jsonPath(std::move(p)),
      message(std::move(m)) {}

// Segments "objects" and "0" give "/objects/0"; with no segments the result is empty.
std::string LoadContext::path() const {
  std::string p;
  for (const std::string& s : segments_) {
    p += '/';
    p += s;
  }
  return p;
}

void LoadContext::fail(std::string_view what) const { throw LoadError(file, path(), std::string(what)); }

std::string_view jsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

// The pointer leads into the fields vector, so adding a field may invalidate it.
const FieldDesc* TypeInfo::field(std::string_view n) const {
  for (const FieldDesc& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

TypeInfo& TypeRegistry::add(std::unique_ptr<TypeInfo> t) {
  // Checked before anything is stored, so a duplicate name leaves the registry unchanged.
  if (find(t->name)) throw std::logic_error("type registered twice: " + t->name);
  types_.push_back(std::move(t));
  // The key views the name inside the heap-allocated TypeInfo, which stays put when types_ grows.
  // Changing a name after this point would break the lookup.
  byName_.emplace(types_.back()->name, types_.back().get());
  return *types_.back();
}

void TypeRegistry::truncate(size_t count) {
  // Map entries go first, because their keys view names that die with the types erased below.
  for (size_t i = count; i < types_.size(); ++i) byName_.erase(types_[i]->name);
  if (count < types_.size()) types_.erase(types_.begin() + static_cast<std::ptrdiff_t>(count), types_.end());
}

namespace detail {

namespace {
// Being noreturn, this can end a reader that returns a value on its other paths.
[[noreturn]] void expected(const Json& j, LoadContext& c, std::string_view what) {
  c.fail(std::string("expected ") + std::string(what) + ", got " + std::string(jsonTypeName(j)));
}
}  // namespace

float readFloat(const Json& j, LoadContext& c) {
  if (j.is_number()) {
    // A number past the float range would load as an infinity without a word: non-finite values
    // are only ever the texts below.
    const double d = j.get<double>();
    // Compared as a double, before narrowing: 1e39 fails here instead of becoming an infinity.
    if (std::abs(d) > std::numeric_limits<float>::max())
      c.fail("expected a number within the float range (at most 3.4028235e+38 in magnitude), got " +
             j.dump());
    return static_cast<float>(d);
  }
  if (j.is_string()) {
    // Non-finite values have no JSON number form.
    const auto& s = j.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  expected(j, c, "a number");
}

int readInt(const Json& j, LoadContext& c) {
  if (j.is_number_integer()) {
    auto v = j.get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
      expected(j, c, "a 32-bit integer");
    return static_cast<int>(v);
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    // Whole numbers written as floats are accepted: 3.0 loads as 3, while 3.5 falls through to the
    // error. The magnitude bound keeps the cast defined.
    if (d == std::floor(d) && std::abs(d) < 2147483648.0) return static_cast<int>(d);
  }
  expected(j, c, "an integer");
}

bool readBool(const Json& j, LoadContext& c) {
  if (j.is_boolean()) return j.get<bool>();
  expected(j, c, "true or false");
}

std::string readString(const Json& j, LoadContext& c) {
  if (j.is_string()) return j.get<std::string>();
  expected(j, c, "a string");
}

void readFloats(const Json& j, LoadContext& c, float* out, size_t n, std::string_view what) {
  // The length must match exactly, since `out` has room for just `n` floats. A wrong length is
  // reported at the array's own path, a bad element at its index.
  if (!j.is_array() || j.size() != n) expected(j, c, std::string("an array of ") + std::string(what));
  for (size_t i = 0; i < n; ++i) {
    LoadContext::Scope s(c, i);
    out[i] = readFloat(j[i], c);
  }
}

Quaternion readQuaternion(const Json& j, LoadContext& c) {
  if (j.is_array() && j.size() == 3) {
    Vector3 e;
    // Writing three floats from &e.x relies on x, y and z lying next to each other.
    readFloats(j, c, &e.x, 3, "3 numbers");
    return quaternionFromEuler(e);
  }
  if (j.is_array() && j.size() == 4) {
    float v[4];
    readFloats(j, c, v, 4, "4 numbers");
    // The constructor takes w first, whereas the JSON has it last: [0, 0, 0, 1] becomes
    // Quaternion(1, 0, 0, 0).
    return Quaternion(v[3], v[0], v[1], v[2]);
  }
  expected(j, c, "Euler angles [x, y, z] or a quaternion [x, y, z, w]");
}

Color readColor(const Json& j, LoadContext& c) {
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // Alpha is preset to 1, so [1, 0, 0] loads as an opaque red.
    float v[4] = {0, 0, 0, 1};
    readFloats(j, c, v, j.size(), j.size() == 3 ? "3 numbers" : "4 numbers");
    return {v[0], v[1], v[2], v[3]};
  }
  expected(j, c, "a colour [r, g, b] or [r, g, b, a]");
}

Rect readRect(const Json& j, LoadContext& c) {
  if (j.is_array() && j.size() == 4) {
    float v[4];
    readFloats(j, c, v, 4, "4 numbers");
    return {v[0], v[1], v[2], v[3]};
  }
  if (j.is_object()) {
    Rect r;
    for (auto [key, ptr] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}}) {
      // Tested before the key joins the path, so a missing key is reported at the rectangle
      // itself.
      if (!j.contains(key)) expected(j, c, "a rectangle with x, y, width and height");
      LoadContext::Scope s(c, key);
      *ptr = readFloat(j[key], c);
    }
    return r;
  }
  expected(j, c, "a rectangle [x, y, width, height]");
}

int readEnum(const Json& j, LoadContext& c, std::string_view enumName,
             const std::pair<const char*, int>* items, size_t count) {
  // Collects the member names while searching; they are used only if nothing matches. A member may
  // be given by name or by its integer value.
  std::string names;
  for (size_t i = 0; i < count; ++i) {
    if (j.is_string() && j.get_ref<const std::string&>() == items[i].first) return items[i].second;
    if (j.is_number_integer() && j.get<int64_t>() == items[i].second) return items[i].second;
    if (i) names.append(", ");
    names.append(items[i].first);
  }
  std::string msg = "expected a member of ";
  msg.append(enumName).append(" (").append(names).append("), got ");
  if (j.is_string())
    msg.append("\"").append(j.get_ref<const std::string&>()).append("\"");
  else
    msg.append(j.dump());
  c.fail(msg);
}

Json dumpEnum(int v, const std::pair<const char*, int>* items, size_t count) {
  // If two names share a value, the first listed is written; a value with no name is written as a
  // number.
  for (size_t i = 0; i < count; ++i)
    if (items[i].second == v) return items[i].first;
  return v;
}

void deferObject(const Json& j, LoadContext& c, std::function<void(SceneObject*)> set) {
  // Null needs no lookup, so it is set at once rather than deferred.
  if (j.is_null()) {
    set(nullptr);
    return;
  }
  if (!j.is_string()) expected(j, c, "an object path (a string) or null");
  std::string path = j.get<std::string>();
  auto segs = c.segments();
  // The callback keeps `c` by reference, so the context must outlive it, as must whatever `set`
  // refers to. The segments are copied because the scopes that pushed them are gone by then; they
  // are put back only to report a failure.
  c.defer([&c, path, segs, set = std::move(set)] {
    SceneObject* o = c.findObject(path);
    if (!o) {
      c.setSegments(segs);
      c.fail("unknown object \"" + path + "\"");
    }
    set(o);
  });
}

std::string objectPathOf(const Object* o) {
  // Casting a null pointer gives null, so a null `o` passes both casts and ends as an empty text.
  // A component is named by its owner's path.
  if (auto* so = dynamic_cast<const SceneObject*>(o)) return so->path();
  if (auto* co = dynamic_cast<const Component*>(o)) return co->owner()->path();
  return o ? o->name() : std::string();
}

// Null is written as JSON null, the form deferObject reads back as no object.
Json dumpRef(const Object* o) { return o ? Json(objectPathOf(o)) : Json(nullptr); }

Component* componentOf(SceneObject* o, std::string_view typeName) {
  return o ? o->componentOfType(typeName) : nullptr;
}

}  // namespace detail
}  // namespace swkit
