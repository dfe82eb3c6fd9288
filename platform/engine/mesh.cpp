#include "platform/engine/mesh.hpp"

#include <array>

namespace swkit {

// ---- Mesh -------------------------------------------------------------------------------------

void Mesh::setVertices(std::vector<Vector3> v) {
  vertices_ = std::move(v);
  uv_.resize(vertices_.size(), Vector2(0));
}

bool Mesh::setUV(const std::vector<Vector2>& uv) {
  if (uv.empty()) {
    std::fill(uv_.begin(), uv_.end(), Vector2(0));
    return true;
  }
  if (uv.size() != vertices_.size()) return false;
  uv_ = uv;  // same length: copies into the existing storage
  return true;
}

Mesh* Mesh::duplicate(Engine& engine, std::string name) const {
  Mesh* m = engine.createAsset<Mesh>();
  m->setName(std::move(name));
  m->vertices_ = vertices_;
  m->uv_ = uv_;
  return m;
}

// ---- MeshLibrary ------------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 2> kPrimitives = {"Quad", "Cube"};

// A unit quad in the xy plane facing -z, corners in the order (0,0), (1,0), (0,1), (1,1).
void buildQuad(Mesh& m) {
  m.setVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
  m.setUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
}

// A unit cube with four vertices per face, so every face carries the whole texture.
void buildCube(Mesh& m) {
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  // Each face: its outward normal n and two in-plane axes a (u) and b (v).
  const std::array<std::array<Vector3, 3>, 6> faces = {{
      {Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 1, 0)},
      {Vector3(0, 0, 1), Vector3(-1, 0, 0), Vector3(0, 1, 0)},
      {Vector3(-1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0)},
      {Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)},
      {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)},
      {Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, -1)},
  }};
  for (const auto& f : faces) {
    for (int corner = 0; corner < 4; ++corner) {
      float u = static_cast<float>(corner & 1);
      float w = static_cast<float>(corner >> 1);
      v.push_back(0.5f * f[0] + (u - 0.5f) * f[1] + (w - 0.5f) * f[2]);
      uv.emplace_back(u, w);
    }
  }
  m.setVertices(std::move(v));
  m.setUV(uv);
}

}  // namespace

bool MeshLibrary::isPrimitive(std::string_view name) {
  for (std::string_view p : kPrimitives)
    if (p == name) return true;
  return false;
}

Mesh* MeshLibrary::primitive(std::string_view name) {
  if (!isPrimitive(name)) return nullptr;
  auto it = primitives_.find(name);
  if (it != primitives_.end())
    if (Mesh* m = it->second.get()) return m;
  Mesh* m = engine_.createAsset<Mesh>();
  m->setName(std::string(name));
  if (name == "Quad")
    buildQuad(*m);
  else
    buildCube(*m);
  primitives_[std::string(name)] = Ref<Mesh>(m);
  return m;
}

Mesh* MeshLibrary::find(std::string_view name) {
  auto it = named_.find(name);
  if (it != named_.end())
    if (Mesh* m = it->second.get()) return m;
  return primitive(name);
}

Mesh* MeshLibrary::create(std::string name) {
  if (!name.empty()) {
    auto it = named_.find(name);
    if ((it != named_.end() && it->second) || isPrimitive(name)) return nullptr;
  }
  Mesh* m = engine_.createAsset<Mesh>();
  m->setName(name);
  if (!name.empty()) named_[std::move(name)] = Ref<Mesh>(m);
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
  if (own && sharedMesh.is(own)) return own;
  Mesh* shared = sharedMesh.get();
  if (!shared) return nullptr;
  // The shared mesh was replaced since the last copy: the old copy is nobody's any more.
  if (own) engine().destroy(own);
  Mesh* copy = shared->duplicate(engine(), shared->name() + " Instance");
  instance_ = Ref<Mesh>(copy);
  sharedMesh = Ref<Mesh>(copy);
  return copy;
}

void MeshFilter::destroyed() {
  if (Mesh* own = instance_.get()) engine().destroy(own);
}

void MeshFilter::describe(Describe<MeshFilter>& d) {
  d.category("Rendering").description("Shows a mesh on its object.");
  d.field("mesh", &MeshFilter::sharedMesh)
      .tooltip(
          "The mesh shown: a primitive (Quad, Cube), a mesh named in the scene, or { name, vertices, uv }");
}

// ---- scene files ------------------------------------------------------------------------------

void FieldTraits<Ref<Mesh>>::load(Ref<Mesh>& v, const Json& j, LoadContext& c) {
  MeshLibrary& lib = MeshLibrary::of(c.engine);
  if (j.is_null()) {
    v = nullptr;
    return;
  }
  if (j.is_string()) {
    // Meshes declared anywhere in the file may be named, so names resolve once all are read.
    std::string name = j.get<std::string>();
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
    c.fail("a mesh name or { \"name\", \"vertices\", \"uv\" }, got " + std::string(jsonTypeName(j)));
  std::string name;
  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;
  bool hasUV = false;
  for (auto& [key, value] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "name")
      name = detail::readString(value, c);
    else if (key == "vertices")
      FieldTraits<std::vector<Vector3>>::load(vertices, value, c);
    else if (key == "uv") {
      FieldTraits<std::vector<Vector2>>::load(uv, value, c);
      hasUV = true;
    } else if (key != "comment")
      c.fail("unknown key \"" + key + "\" (expected name, vertices, uv)");
  }
  if (!j.contains("vertices")) c.fail("missing \"vertices\" (the mesh's vertex positions)");
  if (hasUV && uv.size() != vertices.size()) {
    LoadContext::Scope s(c, "uv");
    c.fail("one UV per vertex (" + std::to_string(vertices.size()) + "), got " + std::to_string(uv.size()));
  }
  Mesh* m = lib.create(name);
  if (!m) {
    LoadContext::Scope s(c, "name");
    c.fail("a new mesh name: \"" + name + "\" is " +
           (MeshLibrary::isPrimitive(name) ? "a primitive" : "declared twice"));
  }
  m->setVertices(std::move(vertices));
  if (hasUV) m->setUV(uv);
  v = Ref<Mesh>(m);
}

Json FieldTraits<Ref<Mesh>>::dump(const Ref<Mesh>& v) {
  const Mesh* m = v.get();
  if (!m) return nullptr;
  Json vertices = Json::array();
  for (const Vector3& p : m->vertexView()) vertices.push_back(FieldTraits<Vector3>::dump(p));
  Json uv = Json::array();
  for (const Vector2& p : m->uvView()) uv.push_back(FieldTraits<Vector2>::dump(p));
  return Json{{"name", m->name()}, {"vertices", std::move(vertices)}, {"uv", std::move(uv)}};
}

}  // namespace swkit
