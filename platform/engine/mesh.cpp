/*
 * Stores editable mesh arrays, keeps an engine's primitives and scene-declared meshes, gives
 * objects private copies on demand, and turns scene JSON into meshes and back. On loading,
 * FieldTraits<Ref<Mesh>>::load hands the JSON to a reader for its form, the reader checks it, and
 * only then does the library create a mesh for the setters or buildPrimitive to fill. The setters
 * hold to one UV and one normal per vertex and to indices below the vertex count, so vertices go
 * in first. The revision counter links the arrays to the recipe, which a dump prefers while
 * nothing has been written since.
 */
#include "platform/engine/mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/mesh_file.hpp"
#include "platform/engine/mesh_primitives.hpp"

namespace swkit {

// ---- Mesh -------------------------------------------------------------------------------------

void Mesh::setVertices(std::vector<Vector3> v) {
  vertices_ = std::move(v);
  // Kept entries stay as they were, even though the positions under them may have moved; normals
  // are not recomputed here, so a caller that wants them to follow the new shape calls
  // recalculateNormals.
  uv_.resize(vertices_.size(), Vector2(0));
  normals_.resize(vertices_.size(), Vector3(0));
  const size_t n = vertices_.size();
  if (std::any_of(triangles_.begin(), triangles_.end(), [n](std::uint32_t i) { return i >= n; })) {
    // Keep the triangles whose three vertices are still there.
    size_t out = 0;
    // Compacts in place: out never gets ahead of t, so no triangle is overwritten before it is
    // read. With n = 4, {0,1,2, 2,3,4} loses its second triangle because 4 is out of range, and
    // {0,1,2} remains.
    for (size_t t = 0; t + 2 < triangles_.size(); t += 3)
      if (triangles_[t] < n && triangles_[t + 1] < n && triangles_[t + 2] < n)
        for (size_t k = 0; k < 3; ++k) triangles_[out++] = triangles_[t + k];
    triangles_.resize(out);
  }
  ++revision_;
}

bool Mesh::setUV(const std::vector<Vector2>& uv) {
  // An empty array is the request to clear, so it is tested before the length check that would
  // otherwise refuse it.
  if (uv.empty()) {
    std::fill(uv_.begin(), uv_.end(), Vector2(0));
    ++revision_;
    return true;
  }
  if (uv.size() != vertices_.size()) return false;
  uv_ = uv;  // same length: copies into the existing storage
  ++revision_;
  return true;
}

bool Mesh::setTriangles(std::vector<std::uint32_t> t) {
  // Both checks come before the move, so a refused list leaves the old triangles and the revision
  // alone. Indices are checked against the vertices present now; a larger mesh needs setVertices
  // first.
  if (t.size() % 3 != 0) return false;
  const size_t n = vertices_.size();
  if (std::any_of(t.begin(), t.end(), [n](std::uint32_t i) { return i >= n; })) return false;
  triangles_ = std::move(t);
  ++revision_;
  return true;
}

bool Mesh::setNormals(std::vector<Vector3> n) {
  // recalculateNormals counts up the revision itself, so this branch must not do it again.
  if (n.empty()) {
    recalculateNormals();
    return true;
  }
  if (n.size() != vertices_.size()) return false;
  normals_ = std::move(n);
  ++revision_;
  return true;
}

void Mesh::recalculateNormals() {
  computeNormals(vertices_, triangles_, normals_);
  ++revision_;
}

void computeNormals(const std::vector<Vector3>& vertices, const std::vector<std::uint32_t>& triangles,
                    std::vector<Vector3>& out) {
  // The output is zeroed before the vertices are read, so it must not be the same vector as the
  // input positions.
  out.assign(vertices.size(), Vector3(0));
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
    // Skipped rather than refused, because this function also takes plain arrays that have not
    // passed through setTriangles.
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    // Twice the triangle's area along its normal: larger triangles weigh more.
    Vector3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    out[a] += n;
    out[b] += n;
    out[c] += n;
  }
  for (Vector3& n : out) {
    float len = glm::length(n);
    // A zero sum comes from an unused vertex, from degenerate triangles or from opposite faces
    // that cancel out. Dividing by it, or by an infinite or NaN length, would spread non-finite
    // values, so those cases give the zero vector.
    n = (len > 0 && std::isfinite(len)) ? n / len : Vector3(0);
  }
}

Mesh* Mesh::duplicate(Engine& engine, std::string name) const {
  // The copy's revision starts at 0 and the recipe is not carried over, so the copy is dumped by
  // its arrays even when the source is dumped by its settings.
  Mesh* m = engine.createAsset<Mesh>();
  m->setName(std::move(name));
  m->vertices_ = vertices_;
  m->uv_ = uv_;
  m->normals_ = normals_;
  m->triangles_ = triangles_;
  return m;
}

// ---- MeshLibrary ------------------------------------------------------------------------------

namespace {

// These names are reserved: create refuses them for scene meshes. A name added here also needs a
// branch in primitive(), which treats whatever is not "Quad" as a cube.
constexpr std::array<std::string_view, 2> kPrimitives = {"Quad", "Cube"};

}  // namespace

bool MeshLibrary::isPrimitive(std::string_view name) {
  for (std::string_view p : kPrimitives)
    if (p == name) return true;
  return false;
}

Mesh* MeshLibrary::primitive(std::string_view name) {
  if (!isPrimitive(name)) return nullptr;
  // An entry can outlive its mesh. When the Ref no longer gives one, the code falls through,
  // builds the primitive again and overwrites the entry.
  auto it = primitives_.find(name);
  if (it != primitives_.end())
    if (Mesh* m = it->second.get()) return m;
  Mesh* m = engine_.createAsset<Mesh>();
  m->setName(std::string(name));
  // A unit quad in the xy plane facing -z, corners in the order (0,0), (1,0), (0,1), (1,1); a
  // unit cube with four vertices per face, so every face carries the whole texture.
  PrimitiveShape shape;
  shape.kind = name == "Quad" ? PrimitiveKind::Plane : PrimitiveKind::Cube;
  buildPrimitive(*m, shape);
  primitives_[std::string(name)] = Ref<Mesh>(m);
  return m;
}

Mesh* MeshLibrary::find(std::string_view name) {
  // Scene names are looked up first, but they cannot hide a primitive, since create refuses those
  // names. An entry whose mesh is gone counts as not found.
  auto it = named_.find(name);
  if (it != named_.end())
    if (Mesh* m = it->second.get()) return m;
  return primitive(name);
}

Mesh* MeshLibrary::create(std::string name) {
  // Unnamed meshes skip the check, so a scene may declare several. A name whose mesh has been
  // destroyed is free again, because only an entry with a live Ref blocks it.
  if (!name.empty()) {
    auto it = named_.find(name);
    if ((it != named_.end() && it->second) || isPrimitive(name)) return nullptr;
  }
  Mesh* m = engine_.createAsset<Mesh>();
  // The name is copied here because the next statement moves it into the map key; swapping the two
  // would leave the mesh without its name.
  m->setName(name);
  if (!name.empty()) named_[std::move(name)] = Ref<Mesh>(m);
  // This list holds named and unnamed meshes alike, while named_ holds only the named ones.
  // unloadScene therefore destroys through this list, which reaches each mesh once.
  sceneMeshes_.emplace_back(m);
  return m;
}

void MeshLibrary::unloadScene() {
  for (Ref<Mesh>& r : sceneMeshes_)
    if (Mesh* m = r.get()) engine_.destroy(m);
  sceneMeshes_.clear();
  named_.clear();
}

// ---- MeshFilter -------------------------------------------------------------------------------

Mesh* MeshFilter::mesh() {
  Mesh* own = instance_.get();
  // The filter already shows its own copy, so later calls return the same mesh and edits add up on
  // it.
  if (own && sharedMesh.is(own)) return own;
  Mesh* shared = sharedMesh.get();
  if (!shared) return nullptr;
  // The shared mesh was replaced since the last copy: the old copy is nobody's any more.
  if (own) engine().destroy(own);
  // Any earlier copy was destroyed just above. That cannot take away the source, because a shared
  // mesh that is the filter's own copy has already returned at the top.
  Mesh* copy = shared->duplicate(engine(), shared->name() + " Instance");
  // Both references are set: instance_ records what this filter must destroy, and sharedMesh makes
  // the copy the mesh that is shown. The next call compares the two.
  instance_ = Ref<Mesh>(copy);
  sharedMesh = Ref<Mesh>(copy);
  return copy;
}

void MeshFilter::destroyed() {
  // Only the private copy goes. The shared mesh may be shown by other objects and is left to its
  // owner.
  if (Mesh* own = instance_.get()) engine().destroy(own);
}

void MeshFilter::describe(Describe<MeshFilter>& d) {
  d.category("Rendering").description("Shows a mesh on its object.");
  d.field("mesh", &MeshFilter::sharedMesh)
      .tooltip(
          "The mesh shown: a primitive (Quad, Cube), a mesh named in the scene, { name, vertices, uv, "
          "triangles, "
          "normals }, { primitive, segments, ... } or { file }");
}

// ---- scene files ------------------------------------------------------------------------------

namespace {

/// What one scene mesh may hold when built from settings (a shape at its finest).
constexpr size_t kMaxShapeVertices = 4u << 20;

int readSegments(const Json& j, LoadContext& c, int least) {
  // The code here and in the other readers counts on c.fail not returning: values are used
  // straight after a check without a second test. The range includes both ends.
  int n = detail::readInt(j, c);
  if (n < least || n > kMaxSegments)
    c.fail("a whole number from " + std::to_string(least) + " to " + std::to_string(kMaxSegments) + ", got " +
           std::to_string(n));
  return n;
}

float readPositive(const Json& j, LoadContext& c) {
  float v = detail::readFloat(j, c);
  // Written as !(v > 0) so that NaN, for which every comparison is false, is refused along with
  // zero and negative numbers.
  if (!(v > 0) || !std::isfinite(v)) c.fail("a positive finite number");
  return v;
}

size_t shapeVertices(const PrimitiveShape& s) {
  const auto [x, y, z] = s.segments;
  // Each line around or along the shape has one vertex more than it has segments, hence the + 1.
  // The casts make the products size_t rather than int. A sphere with 24 segments and 16 rings
  // counts 25 * 17 = 425.
  const auto around = static_cast<size_t>(s.segments[0]) + 1, rings = static_cast<size_t>(s.rings) + 1;
  switch (s.kind) {
    case PrimitiveKind::Plane:
      return static_cast<size_t>(x + 1) * static_cast<size_t>(y + 1);
    case PrimitiveKind::Cube:
      // Three pairs of opposite faces, each a grid with its own vertices: segments of 1, 1, 1 give
      // 2 * (4 + 4 + 4) = 24, four for each of the six faces.
      return 2 * (static_cast<size_t>(x + 1) * static_cast<size_t>(y + 1) +
                  static_cast<size_t>(y + 1) * static_cast<size_t>(z + 1) +
                  static_cast<size_t>(x + 1) * static_cast<size_t>(z + 1));
    case PrimitiveKind::Cylinder:
      // The second term is counted whatever the caps setting says.
      return around * rings + 4 * around;
    case PrimitiveKind::Pipe:
      return 2 * around * rings + 4 * around;
    case PrimitiveKind::Sphere:
      return around * rings;
  }
  return 0;
}

// { "primitive": KIND, settings... }: the shape's settings, checked against its kind.
PrimitiveShape readShape(const Json& j, LoadContext& c) {
  PrimitiveShape s;
  {
    // The kind is read before the other keys, because it decides the defaults, the permitted
    // settings and how "segments" is understood, and the object's keys may come in any order.
    LoadContext::Scope scope(c, "primitive");
    std::string kind = detail::readString(j.at("primitive"), c);
    if (!primitiveKindFromName(kind, s.kind))
      c.fail("a shape (Plane, Cube, Cylinder, Pipe, Sphere), got \"" + kind + "\"");
  }
  const bool round =
      s.kind == PrimitiveKind::Cylinder || s.kind == PrimitiveKind::Pipe || s.kind == PrimitiveKind::Sphere;
  // Defaults go in before the loop over the keys, so a setting in the file overrides them.
  if (round) s.segments = {24, 1, 1};
  if (s.kind == PrimitiveKind::Sphere) s.rings = 16;
  // The settings each kind reads, as the error for another key lists them.
  std::vector<std::string_view> settings;
  switch (s.kind) {
    case PrimitiveKind::Plane:
    case PrimitiveKind::Cube:
      settings = {"segments", "size"};
      break;
    case PrimitiveKind::Cylinder:
      settings = {"segments", "rings", "radius", "height", "caps", "axis"};
      break;
    case PrimitiveKind::Pipe:
      settings = {"segments", "rings", "radius", "innerRadius", "height", "axis"};
      break;
    case PrimitiveKind::Sphere:
      settings = {"segments", "rings", "radius", "axis"};
      break;
  }
  // How many numbers "segments" and "size" take when given as arrays: a plane has no depth. Round
  // kinds never use it, as they take a single segment count and no "size".
  const size_t axes = s.kind == PrimitiveKind::Plane ? 2 : 3;
  bool innerGiven = false;
  for (auto& [key, value] : j.items()) {
    if (key == "name" || key == "primitive" || key == "comment") continue;
    // A setting of another kind, such as "radius" on a Cube, is an error instead of being ignored,
    // and the message lists what this kind accepts.
    if (std::find(settings.begin(), settings.end(), key) == settings.end()) {
      std::string list = "name, primitive";
      for (std::string_view k : settings) list += ", " + std::string(k);
      c.fail("unknown key \"" + key + "\" (expected " + list + ")");
    }
    LoadContext::Scope scope(c, key);
    if (key == "segments") {
      // An array given to a round kind goes to the other branch, where it is read as a single
      // integer.
      if (value.is_array() && !round) {
        if (value.size() != axes)
          c.fail("an array of " + std::to_string(axes) + " whole numbers, or one number");
        for (size_t i = 0; i < axes; ++i) {
          LoadContext::Scope item(c, i);
          s.segments[i] = readSegments(value[i], c, 1);
        }
      } else {
        int n = readSegments(value, c, round ? kMinRoundSegments : 1);
        // One number covers every axis of a flat-sided kind: 8 becomes {8, 8, 8}. For a round kind
        // it is the count around the axis, and 8 becomes {8, 1, 1}.
        s.segments = round ? std::array<int, 3>{n, 1, 1} : std::array<int, 3>{n, n, n};
      }
    } else if (key == "rings") {
      s.rings = readSegments(value, c, s.kind == PrimitiveKind::Sphere ? 2 : 1);
    } else if (key == "size") {
      if (axes == 2) {
        Vector2 v;
        FieldTraits<Vector2>::load(v, value, c);
        // A plane's third size is not read from the file; 1 fills the slot.
        s.size = {v.x, v.y, 1};
      } else {
        FieldTraits<Vector3>::load(s.size, value, c);
      }
      for (size_t i = 0; i < axes; ++i)
        if (!(s.size[static_cast<int>(i)] > 0) || !std::isfinite(s.size[static_cast<int>(i)]))
          c.fail("positive finite sizes");
    } else if (key == "radius") {
      s.radius = readPositive(value, c);
    } else if (key == "innerRadius") {
      s.innerRadius = readPositive(value, c);
      innerGiven = true;
    } else if (key == "height") {
      s.height = readPositive(value, c);
    } else if (key == "caps") {
      s.caps = detail::readBool(value, c);
    } else if (key == "axis") {
      std::string a = detail::readString(value, c);
      if (a != "X" && a != "Y" && a != "Z") c.fail("an axis, \"X\", \"Y\" or \"Z\", got \"" + a + "\"");
      // The check above leaves only three letters, so the subtraction gives 0 for X, 1 for Y and 2
      // for Z.
      s.axis = a[0] - 'X';
    }
  }
  if (s.kind == PrimitiveKind::Pipe) {
    // Done after the loop, since "radius" may come after "innerRadius" or be absent. A radius of 2
    // with no inner radius gives 1.6; an inner radius equal to the radius is refused, as the wall
    // would have no thickness.
    if (!innerGiven) s.innerRadius = 0.8f * s.radius;
    if (!(s.innerRadius < s.radius)) {
      LoadContext::Scope scope(c, "innerRadius");
      c.fail("an inner radius below the radius (" + std::to_string(s.radius) + ")");
    }
  }
  // Each count has passed its own limit, but their product can still be huge. The total is worked
  // out from the settings alone, before buildPrimitive makes any arrays. The limit is 4 * 1048576
  // = 4194304 vertices.
  if (shapeVertices(s) > kMaxShapeVertices)
    c.fail("a shape of at most " + std::to_string(kMaxShapeVertices) + " vertices; these settings make " +
           std::to_string(shapeVertices(s)));
  return s;
}

// { "file": NAME }: the mesh file read from the resource folder.
MeshData readFileMesh(const Json& j, LoadContext& c) {
  // Array keys such as "uv" are refused beside "file", because the mesh comes wholly from the
  // file.
  for (auto& [key, value] : j.items())
    if (key != "name" && key != "file" && key != "comment")
      c.fail("unknown key \"" + key + "\" (expected name, file)");
  LoadContext::Scope scope(c, "file");
  std::string name = detail::readString(j.at("file"), c);
  std::string error;
  RootedPath file;
  MeshData data;
  // The second call runs only if the name was accepted, so error holds the reason from whichever
  // step failed.
  if (!resourceFile(c.engine.paths, name, file, error) || !readMeshFile(file, name, data, error))
    c.fail("a readable mesh file: " + error);
  return data;
}

// { "vertices": [...], "uv", "triangles", "normals" }: a mesh written out in the scene.
MeshData readInlineMesh(const Json& j, LoadContext& c, bool& hasUV, bool& hasNormals) {
  // Each key is loaded as it comes. The comparisons between arrays wait until after the loop,
  // because "triangles" or "uv" may stand before "vertices".
  MeshData d;
  for (auto& [key, value] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "vertices")
      FieldTraits<std::vector<Vector3>>::load(d.vertices, value, c);
    else if (key == "uv") {
      FieldTraits<std::vector<Vector2>>::load(d.uv, value, c);
      // Records that the key was present, not that it had entries: an empty "uv" list beside three
      // vertices is a length error, whereas leaving the key out means zero UVs.
      hasUV = true;
    } else if (key == "normals") {
      FieldTraits<std::vector<Vector3>>::load(d.normals, value, c);
      hasNormals = true;
    } else if (key == "triangles") {
      if (!value.is_array()) c.fail("an array of triangles, each [a, b, c] vertex indices");
      d.triangles.reserve(value.size() * 3);
      for (size_t t = 0; t < value.size(); ++t) {
        LoadContext::Scope item(c, t);
        if (!value[t].is_array() || value[t].size() != 3) c.fail("a triangle: [a, b, c] vertex indices");
        for (size_t k = 0; k < 3; ++k) {
          LoadContext::Scope corner(c, k);
          int i = detail::readInt(value[t][k], c);
          // Checked before the cast, which would turn -1 into 4294967295 and make the later
          // message misleading.
          if (i < 0) c.fail("a vertex index (0 or more), got " + std::to_string(i));
          d.triangles.push_back(static_cast<std::uint32_t>(i));
        }
      }
    } else if (key != "name" && key != "comment")
      c.fail("unknown key \"" + key + "\" (expected name, vertices, uv, triangles, normals)");
  }
  if (!j.contains("vertices")) c.fail("missing \"vertices\" (the mesh's vertex positions)");
  auto perVertex = [&](const char* key, size_t got) {
    LoadContext::Scope s(c, key);
    c.fail(std::string("one ") + (key == std::string_view("uv") ? "UV" : "normal") + " per vertex (" +
           std::to_string(d.vertices.size()) + "), got " + std::to_string(got));
  };
  if (hasUV && d.uv.size() != d.vertices.size()) perVertex("uv", d.uv.size());
  if (hasNormals && d.normals.size() != d.vertices.size()) perVertex("normals", d.normals.size());
  for (size_t k = 0; k < d.triangles.size(); ++k)
    if (d.triangles[k] >= d.vertices.size()) {
      LoadContext::Scope s(c, "triangles");
      // Names the triangle, not the flat position: a bad index at k = 7 belongs to triangle 2.
      LoadContext::Scope item(c, k / 3);
      c.fail("vertex indices below the vertex count (" + std::to_string(d.vertices.size()) + "), got " +
             std::to_string(d.triangles[k]));
    }
  return d;
}

}  // namespace

void FieldTraits<Ref<Mesh>>::load(Ref<Mesh>& v, const Json& j, LoadContext& c) {
  MeshLibrary& lib = MeshLibrary::of(c.engine);
  if (j.is_null()) {
    v = nullptr;
    return;
  }
  if (j.is_string()) {
    // Meshes declared anywhere in the file may be named, so names resolve once all are read.
    std::string name = j.get<std::string>();
    // The context will have moved on by the time the deferred code runs, so the path to this field
    // is saved and put back before an error is reported. The name and path are captured by value;
    // v and c are captured by reference and must still exist then.
    auto segs = c.segments();
    c.defer([&v, &c, &lib, name, segs] {
      Mesh* m = lib.find(name);
      if (!m) {
        c.setSegments(segs);
        c.fail("a mesh: \"" + name +
               "\" is neither a primitive (Quad, Cube) nor a mesh declared in the scene");
      }
      v = Ref<Mesh>(m);
    });
    return;
  }
  if (!j.is_object())
    c.fail("a mesh name or { \"vertices\", ... }, { \"primitive\", ... } or { \"file\" }, got " +
           std::string(jsonTypeName(j)));
  std::string name;
  if (j.contains("name")) {
    LoadContext::Scope s(c, "name");
    name = detail::readString(j.at("name"), c);
  }
  if (j.contains("primitive") && j.contains("file")) c.fail("either \"primitive\" or \"file\", not both");
  // Read everything first: a mesh is created only from settings that load.
  MeshData data;
  PrimitiveShape shape;
  bool fromShape = j.contains("primitive"), hasUV = false, hasNormals = false;
  if (fromShape)
    shape = readShape(j, c);
  else if (j.contains("file")) {
    data = readFileMesh(j, c);
    hasUV = hasNormals = true;
  } else
    data = readInlineMesh(j, c, hasUV, hasNormals);
  // The readers have returned by now, so bad settings leave no half-made mesh in the library. An
  // empty name makes an unnamed mesh.
  Mesh* m = lib.create(name);
  if (!m) {
    LoadContext::Scope s(c, "name");
    c.fail("a new mesh name: \"" + name + "\" is " +
           (MeshLibrary::isPrimitive(name) ? "a primitive" : "declared twice"));
  }
  if (fromShape) {
    buildPrimitive(*m, shape);
  } else {
    // Vertices first: this sizes the UV and normal arrays and sets the bound for the indices. The
    // setters' results are not tested, because both readers deliver matching lengths and indices
    // in range.
    m->setVertices(std::move(data.vertices));
    if (hasUV) m->setUV(data.uv);
    m->setTriangles(std::move(data.triangles));
    if (hasNormals)
      m->setNormals(std::move(data.normals));
    else if (m->triangleCount() > 0)
      m->recalculateNormals();
  }
  if (fromShape || j.contains("file")) {
    // Set after the arrays, because setRecipe notes the current revision and any later write makes
    // the recipe stale. The name stays in it; the comment does not.
    Json recipe = j;
    recipe.erase("comment");
    m->setRecipe(std::move(recipe));
  }
  v = Ref<Mesh>(m);
}

Json FieldTraits<Ref<Mesh>>::dump(const Ref<Mesh>& v) {
  const Mesh* m = v.get();
  if (!m) return nullptr;
  // recipe() returns nullptr once an array has been written after loading, so an edited mesh falls
  // through to its arrays.
  if (const Json* recipe = m->recipe()) return *recipe;
  Json vertices = Json::array();
  for (const Vector3& p : m->vertexView()) vertices.push_back(FieldTraits<Vector3>::dump(p));
  Json uv = Json::array();
  for (const Vector2& p : m->uvView()) uv.push_back(FieldTraits<Vector2>::dump(p));
  return Json{{"name", m->name()}, {"vertices", std::move(vertices)}, {"uv", std::move(uv)}};
}

}  // namespace swkit
