/*
 * Reads glTF, GLB and OBJ files into plain mesh arrays in the engine's left-handed space.
 * resourceFile turns a scene's name into a path under the resource folder; readMeshFile picks a
 * reader by extension, and the reader takes the bytes into memory, lets tinygltf or tinyobjloader
 * parse them, and appends converted vertices and triangles to one MeshData. Both readers negate x,
 * put the winding right and mark missing normals with zero vectors, which are computed once all
 * triangles are known. Failures travel back as false with a message, and readMeshFile then empties
 * the output.
 */
#include "platform/engine/mesh_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <sstream>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"

// tinygltf's one implementation (mesh_gltf_internal.hpp).
#define TINYGLTF_IMPLEMENTATION
#include "platform/engine/mesh_gltf_internal.hpp"

#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace swkit {

namespace fs = std::filesystem;

// ---- the resource folder ----------------------------------------------------------------------

namespace {

// A relative name with no "..", no NUL and no empty result, as a lexical path below the root.
bool relativeName(std::string_view name, fs::path& out, std::string& error) {
  if (name.empty()) {
    error = "the file name is empty";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    error = "the file name holds a NUL byte";
    return false;
  }
  if (name.front() == '/' || name.front() == '\\') {
    error = "\"" + std::string(name) + "\" is an absolute path (names are relative to the resource folder)";
    return false;
  }
  // Rebuilds the path part by part instead of keeping the text, dropping empty and "." parts:
  // "a//./b" becomes a/b. The check works on the name alone, so "a/../b" is refused although it
  // would end up inside the folder.
  out.clear();
  size_t start = 0;
  // The comparison is <= so that the last part is handled too. For "a/b" the starts are 0 and 2,
  // then 4, which is past the length of 3 and ends the loop.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      error = "\"" + std::string(name) + "\" leads out of the resource folder (\"..\")";
      return false;
    }
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  // Names such as "." or "./" consist only of dropped parts and would otherwise stand for the
  // folder itself.
  if (out.empty()) {
    error = "\"" + std::string(name) + "\" names no file";
    return false;
  }
  return true;
}

}  // namespace

bool resourceFile(const EnginePaths& paths, std::string_view name, RootedPath& out, std::string& error) {
  fs::path rel;
  if (!relativeName(name, rel, error)) return false;
  // Root and relative part are kept apart, so the read can tell when a path leaves the root, and a
  // glTF file's buffers can be looked up under the same root.
  out = RootedPath(paths.resourcesDir, rel);
  return true;
}

namespace {

// ---- shared -----------------------------------------------------------------------------------

bool readBytes(const RootedPath& file, std::string_view shown, std::string& bytes, std::string& error) {
  // Messages use the name as the scene wrote it, not the path on disk. Only FileError becomes a
  // message; another exception passes through.
  try {
    bytes = readWholeFile<std::string>(file, kMaxMeshFileBytes);
    return true;
  } catch (const FileError& e) {
    const std::string name = "\"" + std::string(shown) + "\"";
    // Leaving the root is tested first as its own kind of error. After that, EFBIG means the size
    // limit was hit, and the shift by 20 turns the byte limit into MiB for the message.
    if (e.kind() == FileError::Kind::LeavesRoot)
      error = name + " leads out of the resource folder";
    else if (e.error() == EFBIG)
      error = "the mesh file " + name + " is larger than " + std::to_string(kMaxMeshFileBytes >> 20) + " MiB";
    else
      error = "cannot read the mesh file " + name + " (" + e.reason() + ")";
  }
  return false;
}

bool finiteAll(const std::vector<Vector3>& v) {
  return std::all_of(v.begin(), v.end(), [](const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  });
}

// ---- glTF -------------------------------------------------------------------------------------

struct GltfRead {
  // The model, the error text and the output belong to readGltf and are only referred to here.
  // Every primitive in the file appends to the same output.
  const tinygltf::Model& model;
  std::string& error;
  MeshData& out;

  bool fail(std::string why) {
    // The false result lets a caller set the reason and leave in one statement, "return
    // fail(...)".
    error = std::move(why);
    return false;
  }

  // The elements of an accessor as floats (normalised integers scaled to 0..1), `comps` each.
  bool floats(int index, int comps, std::vector<float>& values, bool allowIntegers) {
    // Indices are signed in the model, so a negative one is caught before the cast would make it a
    // huge number.
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
      return fail("an accessor index is out of range");
    const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
    if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != comps)
      return fail("an accessor has the wrong number of components");
    int compSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    bool isFloat = a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    bool isInt = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                 a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                 a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    // Positions and normals are read with allowIntegers false; only texture coordinates may come
    // as unsigned integers.
    if (!isFloat && !(isInt && allowIntegers)) return fail("an accessor has an unsupported component type");
    const unsigned char* base = nullptr;
    size_t stride = 0;
    if (!locate(a, static_cast<size_t>(compSize) * static_cast<size_t>(comps), base, stride)) return false;
    // Sized only after locate has capped the count and shown that the buffer holds the elements.
    values.resize(a.count * static_cast<size_t>(comps));
    for (size_t i = 0; i < a.count; ++i)
      for (int c = 0; c < comps; ++c) {
        // Element i starts i strides from the base, and its components are packed one after
        // another. With a stride of 20 and 4-byte components, component 2 of element 3 is at 60 +
        // 8 = 68. The address may be unaligned, which is why the wider types are copied with
        // memcpy.
        const unsigned char* p = base + i * stride + static_cast<size_t>(c * compSize);
        float& v = values[i * static_cast<size_t>(comps) + static_cast<size_t>(c)];
        switch (a.componentType) {
          case TINYGLTF_COMPONENT_TYPE_FLOAT:
            std::memcpy(&v, p, 4);
            break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            // Full scale maps to 1: 255 gives 1.0 and 51 gives 0.2.
            v = static_cast<float>(*p) / 255.0f;
            break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            v = static_cast<float>(s) / 65535.0f;
            break;
          }
          default: {
            std::uint32_t s;
            std::memcpy(&s, p, 4);
            // Divided in double, because float cannot represent 4294967295 or most large 32-bit
            // values exactly.
            v = static_cast<float>(static_cast<double>(s) / 4294967295.0);
          }
        }
      }
    return true;
  }

  bool indices(int index, std::vector<std::uint32_t>& values) {
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
      return fail("an accessor index is out of range");
    const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
    if (a.type != TINYGLTF_TYPE_SCALAR) return fail("the indices are not scalars");
    int compSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      return fail("the indices are not unsigned integers");
    const unsigned char* base = nullptr;
    size_t stride = 0;
    // Shares the bounds checks with floats, but the values stay whole numbers and are not scaled.
    // They are not compared with the vertex count here; primitive does that.
    if (!locate(a, static_cast<size_t>(compSize), base, stride)) return false;
    values.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
      const unsigned char* p = base + i * stride;
      std::uint32_t v = 0;
      // The type check above leaves sizes 1, 2 and 4, so the last branch is the 32-bit one.
      if (compSize == 1)
        v = *p;
      else if (compSize == 2) {
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        v = s;
      } else
        std::memcpy(&v, p, 4);
      values[i] = v;
    }
    return true;
  }

  // Where an accessor's elements lie, checked against its view and buffer.
  bool locate(const tinygltf::Accessor& a, size_t elemSize, const unsigned char*& base, size_t& stride) {
    if (a.sparse.isSparse) return fail("sparse accessors are not supported");
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size())
      return fail("an accessor has no buffer view");
    // Capped before the multiplication below and before the callers size their arrays from this
    // count.
    if (a.count > kMaxMeshFileVertices * 4) return fail("an accessor holds too many elements");
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
      return fail("a buffer view has no buffer");
    const tinygltf::Buffer& buf = model.buffers[static_cast<size_t>(view.buffer)];
    // A stride of 0 in the view means tightly packed elements, so the element size takes its
    // place.
    stride = view.byteStride ? view.byteStride : elemSize;
    if (stride < elemSize) return fail("a buffer view's stride is shorter than its elements");
    std::uint64_t viewEnd = std::uint64_t(view.byteOffset) + view.byteLength;
    std::uint64_t start = std::uint64_t(view.byteOffset) + a.byteOffset;
    // The last element needs only its own bytes, not a full stride: three 12-byte elements at a
    // stride of 16 need 16 * 2 + 12 = 44 bytes. An empty accessor needs none, and testing for it
    // keeps count - 1 from wrapping round.
    std::uint64_t need = a.count == 0 ? 0 : std::uint64_t(stride) * (a.count - 1) + elemSize;
    if (viewEnd > buf.data.size() || start + need > viewEnd)
      return fail("an accessor reaches past its buffer");
    // Points into the model's own buffer, so it can be used only while the model exists and is
    // unchanged.
    base = buf.data.data() + start;
    return true;
  }

  bool primitive(const tinygltf::Primitive& p, const glm::mat4& world) {
    // A mode of -1 means the file gave none, which glTF defines as triangles. Returning true
    // passes over this primitive and lets the rest of the file load.
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) return true;  // points and lines are not meshes
    auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) return true;
    std::vector<float> xyz, nrm, tex;
    if (!floats(pos->second, 3, xyz, false)) return false;
    const size_t n = xyz.size() / 3;
    // Counts what earlier primitives and nodes have added, so the limit holds for the whole file
    // and not for each part.
    if (out.vertices.size() + n > kMaxMeshFileVertices)
      return fail("the file holds more than " + std::to_string(kMaxMeshFileVertices) + " vertices");
    auto na = p.attributes.find("NORMAL");
    // When floats fails it has already set the reason, which is kept; the mismatch message is for
    // arrays that read well but differ in length.
    if (na != p.attributes.end() && (!floats(na->second, 3, nrm, false) || nrm.size() != xyz.size()))
      return fail(error.empty() ? "the normals do not match the positions" : error);
    auto ta = p.attributes.find("TEXCOORD_0");
    if (ta != p.attributes.end() && (!floats(ta->second, 2, tex, true) || tex.size() != 2 * n))
      return fail(error.empty() ? "the texture coordinates do not match the positions" : error);
    std::vector<std::uint32_t> idx;
    if (p.indices >= 0) {
      if (!indices(p.indices, idx)) return false;
    } else {
      // Without indices the vertices are used in order, each three making a triangle.
      idx.resize(n);
      for (size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint32_t>(i);
    }
    if (idx.size() % 3 != 0) return fail("a triangle list's index count is not a multiple of three");
    // Indices count from 0 within each primitive, so they are shifted by what is already there:
    // with 100 vertices present, index 2 becomes 102.
    const auto first = static_cast<std::uint32_t>(out.vertices.size());
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. With a scale
    // of (2, 1, 1), the direction (1, 1, 0) becomes (0.5, 1, 0) and is then normalised.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world)));
    const bool hasNormals = !nrm.empty();
    for (size_t i = 0; i < n; ++i) {
      glm::vec4 w = world * glm::vec4(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0f);
      // glTF space is right-handed; negating x after the node transform mirrors it into the
      // engine's left-handed space. Normals get the same mirror below.
      out.vertices.emplace_back(-w.x, w.y, w.z);
      if (hasNormals) {
        Vector3 nn = normalMatrix * Vector3(nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]);
        float len = glm::length(nn);
        nn = len > 0 ? nn / len : Vector3(0);
        out.normals.emplace_back(-nn.x, nn.y, nn.z);
      } else {
        // Keeps the array at one entry per vertex. The zero vector is the mark that readGltf later
        // looks for when it fills in computed normals.
        out.normals.emplace_back(0);
      }
      // glTF counts v from the top of the image, and the subtraction turns it round: 0.25 becomes
      // 0.75.
      out.uv.push_back(tex.empty() ? Vector2(0) : Vector2(tex[2 * i], 1.0f - tex[2 * i + 1]));
    }
    for (std::uint32_t k : idx) {
      // Compared with this primitive's own count; a larger index would, after the shift, point at
      // another primitive's vertices.
      if (k >= n) return fail("a triangle names a vertex that does not exist");
      out.triangles.push_back(first + k);
    }
    // The file's counter-clockwise fronts, mirrored by the negated x, look counter-clockwise here
    // too, where fronts are clockwise: every triangle is wound the other way, except under a
    // mirroring node, whose own mirror already did that.
    if (glm::determinant(glm::mat3(world)) > 0)
      for (size_t t = out.triangles.size() - idx.size(); t < out.triangles.size(); t += 3)
        std::swap(out.triangles[t + 1], out.triangles[t + 2]);
    if (!hasNormals) missingNormals = true;
    return true;
  }

  bool node(int index, const glm::mat4& parent, int depth) {
    if (index < 0 || static_cast<size_t>(index) >= model.nodes.size())
      return fail("a node index is out of range");
    // The depth limit ends a loop in the child links. The visit count, shared by all roots, limits
    // trees that fan out: if each node names one child twice, 17 levels already take 131071
    // visits.
    if (depth > 64 || ++visited > 100000) return fail("the node tree is too deep or loops");
    const tinygltf::Node& nd = model.nodes[static_cast<size_t>(index)];
    glm::mat4 local(1.0f);
    // A node has either a full matrix or separate parts. The file stores the matrix column by
    // column, as glm does, so entry 13 goes to local[3][1], the y translation.
    if (nd.matrix.size() == 16) {
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
          local[c][r] = static_cast<float>(nd.matrix[static_cast<size_t>(c * 4 + r)]);
    } else {
      if (nd.translation.size() == 3)
        local = glm::translate(
            local, glm::vec3(static_cast<float>(nd.translation[0]), static_cast<float>(nd.translation[1]),
                             static_cast<float>(nd.translation[2])));
      // The file stores x, y, z, w, while the glm constructor takes w first. Each factor is
      // multiplied on the right, so a vertex is scaled first, then rotated, then moved.
      if (nd.rotation.size() == 4)
        local *=
            glm::mat4_cast(glm::quat(static_cast<float>(nd.rotation[3]), static_cast<float>(nd.rotation[0]),
                                     static_cast<float>(nd.rotation[1]), static_cast<float>(nd.rotation[2])));
      if (nd.scale.size() == 3)
        local = glm::scale(local, glm::vec3(static_cast<float>(nd.scale[0]), static_cast<float>(nd.scale[1]),
                                            static_cast<float>(nd.scale[2])));
    }
    // A mesh named by several nodes is added once for each of them, each time with that node's
    // transform.
    glm::mat4 world = parent * local;
    if (nd.mesh >= 0) {
      if (static_cast<size_t>(nd.mesh) >= model.meshes.size()) return fail("a mesh index is out of range");
      for (const tinygltf::Primitive& p : model.meshes[static_cast<size_t>(nd.mesh)].primitives)
        if (!primitive(p, world)) return false;
    }
    for (int child : nd.children)
      if (!node(child, world, depth + 1)) return false;
    return true;
  }

  // Runs across the whole walk and is not reset between root nodes.
  int visited = 0;
  // Set when at least one primitive came without normals, so that readGltf computes them only when
  // needed.
  bool missingNormals = false;
};

// External buffers are read as the file itself is: inside its root, from the file's folder.
struct GltfFiles {
  RootedPath file;  // the .gltf file
  RootedPath buffer(const fs::path& rel) const {
    // A buffer "rock.bin" named by meshes/rock.gltf becomes meshes/rock.bin under the same root.
    if (file.confined()) return RootedPath(file.root, file.relative.parent_path() / rel);
    // A file without a root makes its own folder the root for its buffers, or "." when its path
    // has no folder part.
    return RootedPath(file.relative.parent_path().empty() ? fs::path(".") : file.relative.parent_path(), rel);
  }
};

bool gltfFileExists(const std::string&, void*) {
  // Every name "exists": the read says why one cannot be read (missing, refused, out of the root).
  return true;
}

// Names are used literally: nothing in them, such as a variable or a home folder, is expanded.
std::string gltfExpand(const std::string& name, void*) { return name; }

bool gltfReadFile(std::vector<unsigned char>* out, std::string* err, const std::string& name, void* user) {
  fs::path rel;
  std::string why;
  // Buffer names obey the same rules as names in a scene, so absolute paths and ".." are refused
  // before anything is read.
  if (!relativeName(name, rel, why)) {
    if (err) *err += "a buffer of the file: " + why + "\n";
    return false;
  }
  std::string bytes;
  // user is the GltfFiles that readGltf registered. The size limit in readBytes applies to each
  // buffer separately.
  if (!readBytes(static_cast<GltfFiles*>(user)->buffer(rel), name, bytes, why)) {
    if (err) *err += "a buffer of the file: " + why + "\n";
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool gltfWriteFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not allowed\n";
  return false;
}

bool gltfIgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*,
                     int, void*) {
  // Reports success without decoding, so a missing or unsupported texture format does not stop the
  // geometry from loading.
  return true;
}

bool readGltf(const RootedPath& file, std::string_view shown, bool binary, MeshData& out,
              std::string& error) {
  std::string bytes;
  if (!readBytes(file, shown, bytes, error)) return false;
  // The loader keeps a pointer to this object, so it must live until the parse has finished.
  GltfFiles files{file};
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&gltfFileExists, &gltfExpand, &gltfReadFile, &gltfWriteFile, &files});
  loader.SetImageLoader(&gltfIgnoreImage, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  // The base folder is passed as an empty string, so buffer names reach gltfReadFile with no
  // folder in front; GltfFiles adds the right one.
  bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<unsigned int>(bytes.size()), "")
                   : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                                static_cast<unsigned int>(bytes.size()), "");
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    error =
        "the mesh file \"" + std::string(shown) + "\" is not valid glTF" + (err.empty() ? "" : ": " + err);
    return false;
  }
  GltfRead r{model, error, out};
  std::vector<int> roots;
  if (!model.scenes.empty()) {
    // A default scene that is absent or out of range falls back to the first. Only nodes reachable
    // from the chosen scene are read.
    size_t s = model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
                   ? static_cast<size_t>(model.defaultScene)
                   : 0;
    roots = model.scenes[s].nodes;
  } else {
    // No scene: every node that is nobody's child.
    std::vector<bool> child(model.nodes.size(), false);
    for (const tinygltf::Node& nd : model.nodes)
      for (int c : nd.children)
        if (c >= 0 && static_cast<size_t>(c) < child.size()) child[static_cast<size_t>(c)] = true;
    // Nodes that only form a loop are all somebody's child, so none of them becomes a root and
    // they are not read.
    for (size_t i = 0; i < model.nodes.size(); ++i)
      if (!child[i]) roots.push_back(static_cast<int>(i));
  }
  for (int root : roots)
    if (!r.node(root, glm::mat4(1.0f), 0)) {
      // The walk leaves only the short reason in error; the file name is put in front here, once.
      error = "the mesh file \"" + std::string(shown) + "\": " + error;
      return false;
    }
  if (r.missingNormals) {
    // Computed over the whole mesh, then kept only where the file gave none.
    std::vector<Vector3> computed;
    // Must run after the whole walk, when all vertices and triangles are in place with their final
    // winding. Zero is the mark for a missing normal, so a normal the file gave as zero is
    // replaced too.
    computeNormals(out.vertices, out.triangles, computed);
    for (size_t i = 0; i < out.normals.size(); ++i)
      if (out.normals[i] == Vector3(0)) out.normals[i] = computed[i];
  }
  return true;
}

// ---- OBJ --------------------------------------------------------------------------------------

bool readObj(const RootedPath& file, std::string_view shown, MeshData& out, std::string& error) {
  std::string bytes;
  if (!readBytes(file, shown, bytes, error)) return false;
  std::istringstream in(std::move(bytes));
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  // No material reader: "mtllib" lines read no other file.
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, nullptr, true)) {
    while (!err.empty() && err.back() == '\n') err.pop_back();
    error = "the mesh file \"" + std::string(shown) + "\" is not valid OBJ" + (err.empty() ? "" : ": " + err);
    return false;
  }
  // One engine vertex per distinct (position, texture, normal) corner.
  std::map<std::tuple<int, int, int>, std::uint32_t> corners;
  bool missingNormals = false;
  // Counts of whole entries, kept as int to compare directly with the signed indices of
  // tinyobjloader.
  const auto nv = static_cast<int>(attrib.vertices.size() / 3);
  const auto nt = static_cast<int>(attrib.texcoords.size() / 2);
  const auto nn = static_cast<int>(attrib.normals.size() / 3);
  for (const tinyobj::shape_t& shape : shapes) {
    size_t offset = 0;
    for (unsigned char count : shape.mesh.num_face_vertices) {
      if (count != 3) {  // triangulation failed (a degenerate face): skip it
        // The offset must also move past a skipped face, as the indices of all faces lie in one
        // flat list. For face sizes 3, 2, 3 the third face starts at 5.
        offset += count;
        continue;
      }
      for (size_t k = 0; k < 3; ++k) {
        const tinyobj::index_t& ix = shape.mesh.indices[offset + k];
        // A position is required, but -1 stands for an absent texture coordinate or normal, so
        // those two are tested only against the upper end.
        if (ix.vertex_index < 0 || ix.vertex_index >= nv || ix.texcoord_index >= nt ||
            ix.normal_index >= nn) {
          error = "the mesh file \"" + std::string(shown) + "\": a face names a vertex that does not exist";
          return false;
        }
        auto key = std::make_tuple(ix.vertex_index, ix.texcoord_index, ix.normal_index);
        // The stored number is the index the new vertex is about to get, so exactly one vertex
        // must be appended whenever added is true. For a known corner the map keeps its earlier
        // index.
        auto [it, added] = corners.try_emplace(key, static_cast<std::uint32_t>(out.vertices.size()));
        if (added) {
          if (out.vertices.size() >= kMaxMeshFileVertices) {
            error = "the mesh file \"" + std::string(shown) + "\" holds more than " +
                    std::to_string(kMaxMeshFileVertices) + " vertices";
            return false;
          }
          const auto v = static_cast<size_t>(ix.vertex_index) * 3;
          // OBJ coordinates are right-handed, so x is negated here and in the normals below.
          out.vertices.emplace_back(-attrib.vertices[v], attrib.vertices[v + 1], attrib.vertices[v + 2]);
          if (ix.texcoord_index >= 0) {
            const auto t = static_cast<size_t>(ix.texcoord_index) * 2;
            // v is taken as it stands, unlike in the glTF reader, because OBJ already counts it
            // from the bottom.
            out.uv.emplace_back(attrib.texcoords[t], attrib.texcoords[t + 1]);
          } else {
            out.uv.emplace_back(0);
          }
          if (ix.normal_index >= 0) {
            const auto n = static_cast<size_t>(ix.normal_index) * 3;
            Vector3 nrm(-attrib.normals[n], attrib.normals[n + 1], attrib.normals[n + 2]);
            float len = glm::length(nrm);
            out.normals.push_back(len > 0 ? nrm / len : Vector3(0));
          } else {
            out.normals.emplace_back(0);
            missingNormals = true;
          }
        }
        // it->second is right for both cases, the vertex just added and the one found again.
        out.triangles.push_back(it->second);
      }
      // Counter-clockwise in the file, clockwise here (see the glTF reader).
      std::swap(out.triangles[out.triangles.size() - 2], out.triangles[out.triangles.size() - 1]);
      offset += count;
    }
  }
  if (missingNormals) {
    std::vector<Vector3> computed;
    // Needs the complete triangle list, so it follows the loop over all shapes. Only entries still
    // at zero are replaced.
    computeNormals(out.vertices, out.triangles, computed);
    for (size_t i = 0; i < out.normals.size(); ++i)
      if (out.normals[i] == Vector3(0)) out.normals[i] = computed[i];
  }
  return true;
}

std::string lowerExtension(const fs::path& p) {
  std::string e = p.extension().string();
  // ".GLB" and ".glb" are treated alike. The lambda takes unsigned char because std::tolower is
  // undefined for negative values.
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

}  // namespace

bool readMeshFile(const RootedPath& file, std::string_view shown, MeshData& out, std::string& error) {
  // The readers append to the arrays, so leftovers from an earlier read would mix with the new
  // mesh.
  out = MeshData{};
  // Taken from the path that will be read; shown serves only for messages.
  std::string ext = lowerExtension(file.relative);
  bool ok = false;
  if (ext == ".gltf" || ext == ".glb")
    ok = readGltf(file, shown, ext == ".glb", out, error);
  else if (ext == ".obj")
    ok = readObj(file, shown, out, error);
  else {
    error = "the mesh file \"" + std::string(shown) + "\" is not .gltf, .glb or .obj";
    return false;
  }
  if (!ok) {
    // A reader can stop halfway with some vertices already added, so the partial mesh is thrown
    // away.
    out = MeshData{};
    return false;
  }
  // A file can parse well and still yield nothing to draw, for example when it holds only points
  // or lines.
  if (out.triangles.empty()) {
    error = "the mesh file \"" + std::string(shown) + "\" holds no triangles";
    out = MeshData{};
    return false;
  }
  // Checked on the converted positions, so it also catches a node transform that overflows or
  // holds a non-finite number.
  if (!finiteAll(out.vertices)) {
    error = "the mesh file \"" + std::string(shown) + "\" holds a vertex that is not a finite number";
    out = MeshData{};
    return false;
  }
  return true;
}

}  // namespace swkit
