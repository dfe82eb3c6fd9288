/*
 * Turns a draw list into the bytes of a glTF, GLB or OBJ file, held in memory. Both writers pass
 * each item through toFileSpace, which bakes in the world transform, mirrors x, settles the
 * winding and replaces bad numbers, so they differ only in layout and in how they treat v. The
 * counts in the result add up over the items as they are written.
 */
#include "platform/render/mesh_export.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/mesh_gltf_internal.hpp"
#include "platform/render/draw_list.hpp"

namespace swkit {

namespace {

// One item in the file's space: world positions and normals with x negated, UVs as given.
struct FileItem {
  // toFileSpace gives these two and uv the same length, so one index serves a vertex's position,
  // normal and UV.
  std::vector<Vector3> positions, normals;
  std::vector<Vector2> uv;
  std::vector<std::uint32_t> triangles;
};

// Counts single components, not vertices: a position of three NaNs adds 3 to bad.
float finite(float v, size_t& bad) {
  if (std::isfinite(v)) return v;
  ++bad;
  return 0;
}

// Bakes the item's world transform into its vertices, so the file needs no transform of its own.
// Normals or UVs whose count differs from the vertex count are treated as absent and filled with
// zeros.
FileItem toFileSpace(const DrawItem& item, size_t& bad) {
  FileItem f;
  const Matrix4 nm = normalMatrix(item);
  const bool hasNormals = item.normals.size() == item.vertices.size();
  const bool hasUV = item.uv.size() == item.vertices.size();
  f.positions.reserve(item.vertices.size());
  for (size_t i = 0; i < item.vertices.size(); ++i) {
    Vector3 w = toWorld(item, item.vertices[i]);
    f.positions.emplace_back(-finite(w.x, bad), finite(w.y, bad), finite(w.z, bad));
    // normalToWorld has already turned an unusable normal into zero, so such normals don't add to
    // the count.
    Vector3 n = hasNormals ? normalToWorld(nm, item.normals[i]) : Vector3(0);
    f.normals.emplace_back(-finite(n.x, bad), finite(n.y, bad), finite(n.z, bad));
    Vector2 t = hasUV ? item.uv[i] : Vector2(0);
    f.uv.emplace_back(finite(t.x, bad), finite(t.y, bad));
  }
  // Copied because the winding may change below, while the item's span is a read-only view.
  // Swapping the last two corners turns (0, 1, 2) into (0, 2, 1); a determinant of zero or less
  // leaves the order alone.
  f.triangles.assign(item.triangles.begin(), item.triangles.end());
  // Clockwise fronts here, counter-clockwise in the files: under the negated x every triangle is
  // wound the other way, unless the object's own transform mirrors it already.
  if (glm::determinant(Matrix4(item.world)) > 0)
    for (size_t t = 0; t + 2 < f.triangles.size(); t += 3) std::swap(f.triangles[t + 1], f.triangles[t + 2]);
  return f;
}

template <class T>
size_t append(std::vector<unsigned char>& buffer, const std::vector<T>& values) {
  // Views start on a four-byte boundary, as glTF asks for float and uint32 data.
  while (buffer.size() % 4) buffer.push_back(0);
  // Taken after the padding, so the offset handed to addView is where the values really begin.
  size_t at = buffer.size();
  buffer.resize(at + values.size() * sizeof(T));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(buffer.data() + at, values.data(), values.size() * sizeof(T));
  return at;
}

// Returns the new view's index, since glTF parts refer to each other by position in their arrays.
// No stride is set, so the elements must be tightly packed.
int addView(tinygltf::Model& m, size_t offset, size_t length, int target) {
  tinygltf::BufferView v;
  v.buffer = 0;
  v.byteOffset = offset;
  v.byteLength = length;
  v.target = target;
  m.bufferViews.push_back(v);
  return static_cast<int>(m.bufferViews.size() - 1);
}

int addAccessor(tinygltf::Model& m, int view, int componentType, int type, size_t count) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.componentType = componentType;
  a.type = type;
  a.count = count;
  m.accessors.push_back(a);
  return static_cast<int>(m.accessors.size() - 1);
}

// Writes each item as its own material, mesh and node, with all arrays laid end to end in one
// buffer.
ExportedMesh exportGltf(const DrawList& list, bool binary, const std::string& generator) {
  ExportedMesh out;
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = generator;
  model.buffers.emplace_back();
  // This reference holds only while model.buffers is not changed, so no second buffer may be added
  // during the loop.
  std::vector<unsigned char>& buffer = model.buffers[0].data;
  tinygltf::Scene scene;
  for (const DrawItem& item : list.items) {
    FileItem f = toFileSpace(item, out.nonFinite);
    // A v of 0.25 becomes 0.75. This runs after the bad numbers are replaced, so a v that was NaN
    // ends up as 1.
    for (Vector2& t : f.uv) t.y = 1.0f - t.y;  // glTF counts v from the top
    const size_t n = f.positions.size();
    int pos = addAccessor(
        model, addView(model, append(buffer, f.positions), n * sizeof(Vector3), TINYGLTF_TARGET_ARRAY_BUFFER),
        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
    // glTF requires the minimum and maximum of a POSITION accessor. They are taken from the
    // converted positions, so they match the mirrored x that is stored.
    Vector3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vector3& p : f.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // Without a vertex the starting values would be written as the bounds, with the minimum above
    // the maximum.
    if (n == 0) lo = hi = Vector3(0);
    model.accessors[static_cast<size_t>(pos)].minValues = {lo.x, lo.y, lo.z};
    model.accessors[static_cast<size_t>(pos)].maxValues = {hi.x, hi.y, hi.z};
    int nrm = addAccessor(
        model, addView(model, append(buffer, f.normals), n * sizeof(Vector3), TINYGLTF_TARGET_ARRAY_BUFFER),
        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
    int tex = addAccessor(
        model, addView(model, append(buffer, f.uv), n * sizeof(Vector2), TINYGLTF_TARGET_ARRAY_BUFFER),
        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, n);
    int idx =
        addAccessor(model,
                    addView(model, append(buffer, f.triangles), f.triangles.size() * sizeof(std::uint32_t),
                            TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, f.triangles.size());
    tinygltf::Material mat;
    mat.name = item.name;
    mat.pbrMetallicRoughness.baseColorFactor = {item.color.r, item.color.g, item.color.b, 1.0};
    // glTF takes a missing metallic factor as 1, which would show the flat colours as metal.
    mat.pbrMetallicRoughness.metallicFactor = 0;
    mat.doubleSided = true;
    model.materials.push_back(mat);
    tinygltf::Primitive prim;
    prim.attributes = {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", tex}};
    prim.indices = idx;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    prim.material = static_cast<int>(model.materials.size() - 1);
    tinygltf::Mesh mesh;
    mesh.name = item.name;
    mesh.primitives.push_back(prim);
    model.meshes.push_back(mesh);
    // The node carries no matrix because the positions are already in world space; one here would
    // apply the transform twice. Nodes are not nested, so the scene's hierarchy survives only in
    // the path names.
    tinygltf::Node node;
    node.name = item.name;
    node.mesh = static_cast<int>(model.meshes.size() - 1);
    model.nodes.push_back(node);
    scene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
    out.vertices += n;
    out.triangles += f.triangles.size() / 3;
  }
  while (buffer.size() % 4) buffer.push_back(0);
  // glTF does not allow a buffer of zero length, so an empty list leaves the buffer out.
  if (buffer.empty()) model.buffers.clear();
  model.scenes.push_back(scene);
  model.defaultScene = 0;
  std::ostringstream s;
  tinygltf::TinyGLTF writer;
  // The last two arguments are pretty printing and binary output: .gltf is indented JSON, .glb is
  // the binary container.
  writer.WriteGltfSceneToStream(&model, s, !binary, binary);
  std::string bytes = s.str();
  out.bytes.assign(bytes.begin(), bytes.end());
  return out;
}

ExportedMesh exportObj(const DrawList& list) {
  ExportedMesh out;
  fmt::memory_buffer text;
  fmt::format_to(std::back_inserter(text), "# {} objects, written by swkit\n", list.items.size());
  // If the first item has 4 vertices, the second starts at base 5, and its index 0 is written as
  // 5.
  size_t base = 1;  // OBJ counts from 1, across the whole file
  for (const DrawItem& item : list.items) {
    FileItem f = toFileSpace(item, out.nonFinite);
    // Names keep to one line.
    std::string name = item.name;
    // A line break inside a name would make the rest of it read as a new OBJ statement.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    fmt::format_to(std::back_inserter(text), "o {}\n", name);
    for (const Vector3& p : f.positions)
      fmt::format_to(std::back_inserter(text), "v {} {} {}\n", p.x, p.y, p.z);
    for (const Vector2& t : f.uv) fmt::format_to(std::back_inserter(text), "vt {} {}\n", t.x, t.y);
    for (const Vector3& n : f.normals)
      fmt::format_to(std::back_inserter(text), "vn {} {} {}\n", n.x, n.y, n.z);
    for (size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
      size_t a = base + f.triangles[t], b = base + f.triangles[t + 1], c = base + f.triangles[t + 2];
      // One number serves position, UV and normal because each item writes equally many v, vt and
      // vn lines.
      fmt::format_to(std::back_inserter(text), "f {0}/{0}/{0} {1}/{1}/{1} {2}/{2}/{2}\n", a, b, c);
    }
    base += f.positions.size();
    out.vertices += f.positions.size();
    out.triangles += f.triangles.size() / 3;
  }
  out.bytes.assign(text.begin(), text.end());
  return out;
}

}  // namespace

// Expects the dot as part of the extension, and leaves out untouched when it returns false. The
// lambda takes unsigned char because tolower is undefined for negative values.
bool meshFormatFromExtension(const std::string& extension, MeshFormat& out) {
  std::string e = extension;
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (e == ".gltf")
    out = MeshFormat::Gltf;
  else if (e == ".glb")
    out = MeshFormat::Glb;
  else if (e == ".obj")
    out = MeshFormat::Obj;
  else
    return false;
  return true;
}

// The generator name reaches only the glTF formats; OBJ text has a fixed first line.
ExportedMesh exportMeshes(const DrawList& list, MeshFormat format, const std::string& generator) {
  if (format == MeshFormat::Obj) return exportObj(list);
  return exportGltf(list, format == MeshFormat::Glb, generator);
}

}  // namespace swkit
