// Meshes in scene files: shapes with settings, triangles and normals written out, and mesh files
// read from the resource folder (and nowhere else).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/codec/base64.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/mesh_file.hpp"
#include "tests/components/sample_scene.hpp"
#include "tests/support/temp_dir.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {

// The text goes in unquoted, so a caller passes a whole JSON value: an object, or a name with its
// own quotes. The mesh sits in the first component of the first object, which is why load errors
// are looked for at /objects/0/components/0/mesh.
std::string sceneWithMesh(const std::string& mesh) {
  return R"({"objects":[{"name":"A","components":[{"type":"MeshFilter","mesh":)" + mesh + "}]}]}";
}

// A scene whose engine reads its resources from `dir`.
struct ResourceScene {
  ResourceScene(const std::filesystem::path& dir, const std::string& mesh) : engine(&builtinCatalog()) {
    // Set before loadScene because mesh files are read during the load, relative to this folder. A
    // load that fails throws out of the constructor, which loadError relies on.
    engine.paths.resourcesDir = dir;
    loadScene(engine, builtinCatalog(), parseJson(sceneWithMesh(mesh), "test.json"), "test.json");
  }
  // The engine owns the mesh, so the pointer is good only while this scene lives. Object A must
  // exist and carry a MeshFilter, since neither lookup is checked for null.
  Mesh* mesh() { return engine.findPath("A")->component<MeshFilter>()->sharedMesh.get(); }
  Engine engine;
};

// Turns a refused load into its message. A mesh that loads gives "(loaded)", which matches none of
// the expected texts, so the caller's search fails and prints it. Exceptions other than LoadError
// pass through and fail the test.
std::string loadError(const std::string& mesh, const std::filesystem::path& resources = "resources") {
  try {
    ResourceScene s(resources, mesh);
  } catch (const LoadError& e) {
    return std::string(e.what());
  }
  return "(loaded)";
}

void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the next line loads it. Binary mode keeps float bytes and line ends as given.
  std::ofstream(p, std::ios::binary) << text;
}

// One triangle (0,0,0) (1,0,0) (0,1,0) as glTF, counter-clockwise seen from +z; its buffer in
// `uri`, or inside the file when the uri is empty.
std::string gltfTriangle(const std::string& uri) {
  // Nine floats of 4 bytes are 36 bytes, the byteLength written twice in the JSON below. Adding a
  // vertex means changing both lengths, the accessor's count and perhaps its bounds.
  float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<std::uint8_t> bytes(sizeof xyz);
  std::memcpy(bytes.data(), xyz, sizeof xyz);
  std::string buffer =
      uri.empty() ? "data:application/octet-stream;base64," + codec::encodeBase64(bytes) : uri;
  // No indices are given, so the three positions form one triangle in the order they are stored.
  // The node moves the mesh by 2 along z, which shows in the loaded vertices only if the node's
  // transform is applied.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
    "nodes":[{"mesh":0,"translation":[0,0,2]}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
    "bufferViews":[{"buffer":0,"byteLength":36}],
    "buffers":[{"byteLength":36,"uri":")" +
         buffer + R"("}]})";
}

}  // namespace

TEST(MeshScene, ShapesTriangleListsAndNormalsLoad) {
  SampleScene s(R"({"objects":[
      {"name":"A","components":[{"type":"MeshFilter","mesh":{"name":"Tube","primitive":"Cylinder","segments":8,"rings":3,"height":2}}]},
      {"name":"B","components":[{"type":"MeshFilter","mesh":"Tube"}]},
      {"name":"C","components":[{"type":"MeshFilter","mesh":{"primitive":"Plane","segments":[3,2],"size":[3,2]}}]},
      {"name":"D","components":[{"type":"MeshFilter","mesh":{"vertices":[[0,0,0],[0,1,0],[1,0,0]],"triangles":[[0,1,2]]}}]},
      {"name":"E","components":[{"type":"MeshFilter","mesh":{"vertices":[[0,0,0],[0,1,0],[1,0,0]],"triangles":[[0,1,2]],
        "normals":[[0,1,0],[0,1,0],[0,1,0]]}}]}]})");
  auto mesh = [&](const char* p) { return s.component<MeshFilter>(p)->sharedMesh.get(); };
  EXPECT_EQ(mesh("A"), mesh("B")) << "a named shape is shared";
  // 8 segments need 9 columns, as the first is repeated where the side closes, and 3 rings need 4
  // rows: 36 vertices. The two caps together add 4 rows of 9, another 36, for 72 in all.
  EXPECT_EQ(mesh("A")->vertexCount(), 9u * 4u + 4u * 9u);
  EXPECT_NEAR(mesh("A")->vertexView().back().y, -1.0f, 1e-6f) << "height 2, centred";
  // 3 by 2 segments have (3 + 1) * (2 + 1) = 12 grid points.
  EXPECT_EQ(mesh("C")->vertexCount(), 12u);
  // The last grid point is the corner at half the size on both axes, 3 / 2 and 2 / 2, with the
  // plane lying in z = 0.
  EXPECT_EQ(mesh("C")->vertexView().back(), Vector3(1.5f, 1, 0));
  EXPECT_EQ(mesh("D")->triangles(), (std::vector<std::uint32_t>{0, 1, 2}));
  // cross(b - a, c - a) is cross((0,1,0), (1,0,0)) = (0,0,-1), so the order of the corners decides
  // the side a triangle faces.
  EXPECT_EQ(mesh("D")->normals()[0], Vector3(0, 0, -1)) << "computed from the triangles when not given";
  // E has D's triangle, whose computed normal would be (0,0,-1). The written one is at a right
  // angle to that, so recomputing it would show.
  EXPECT_EQ(mesh("E")->normals()[0], Vector3(0, 1, 0)) << "kept as written";
}

// Each row breaks one rule. The cube with 1024 segments is within the limit for a single count,
// but 6 faces of 1025 * 1025 points make 6303750 vertices, over the total of 4194304. An inner
// radius equal to the radius is refused too, as it would leave a pipe without a wall.
TEST(MeshScene, BadSettingsNameWhatIsWrong) {
  struct Case {
    const char* mesh;
    const char* expected;
  } cases[] = {
      {R"({"primitive":"Torus"})", "a shape (Plane, Cube, Cylinder, Pipe, Sphere), got \"Torus\""},
      {R"({"primitive":"Sphere","size":[1,1,1]})",
       "unknown key \"size\" (expected name, primitive, segments, rings, radius, axis)"},
      {R"({"primitive":"Pipe","axis":"W"})", "an axis, \"X\", \"Y\" or \"Z\", got \"W\""},
      {R"({"primitive":"Cylinder","segments":2})", "a whole number from 3 to 1024, got 2"},
      {R"({"primitive":"Plane","segments":[0,4]})", "a whole number from 1 to 1024, got 0"},
      {R"({"primitive":"Plane","segments":[4,4,4]})", "an array of 2 whole numbers"},
      {R"({"primitive":"Cube","size":[1,0,1]})", "positive finite sizes"},
      {R"({"primitive":"Pipe","radius":0.5,"innerRadius":0.5})", "an inner radius below the radius"},
      {R"({"primitive":"Sphere","radius":-1})", "a positive finite number"},
      {R"({"primitive":"Cube","segments":1024})", "a shape of at most 4194304 vertices"},
      {R"({"primitive":"Cube","file":"a.obj"})", "either \"primitive\" or \"file\""},
      {R"({"vertices":[[0,0,0]],"triangles":[[0,0,1]]})", "vertex indices below the vertex count (1), got 1"},
      {R"({"vertices":[[0,0,0]],"triangles":[[0,0]]})", "a triangle: [a, b, c] vertex indices"},
      {R"({"vertices":[[0,0,0]],"triangles":[[0,0,-1]]})", "a vertex index (0 or more)"},
      {R"({"vertices":[[0,0,0]],"normals":[]})", "one normal per vertex (1), got 0"},
      {R"({"file":"meshes/none.obj"})", "cannot read the mesh file \"meshes/none.obj\""},
      {R"({"file":"/etc/passwd.obj"})", "is an absolute path"},
      {R"({"file":"meshes/../../secret.obj"})", "leads out of the resource folder"},
      {R"({"file":"meshes/rock.stl"})", "is not .gltf, .glb or .obj"},
  };
  for (const Case& c : cases) {
    std::string e = loadError(c.mesh);
    EXPECT_NE(e.find(c.expected), std::string::npos) << c.mesh << "\n  " << e;
    // A substring search, so an error reported deeper inside the mesh value, at one of its keys or
    // elements, passes as well.
    EXPECT_NE(e.find("/objects/0/components/0/mesh"), std::string::npos) << e;
  }
}

TEST(MeshFile, ObjAndGltfFilesLoadIntoTheEnginesSpace) {
  TempDir dir;
  // A square of two triangles, counter-clockwise seen from +z, the usual front in these files.
  write(dir / "meshes/square.obj",
        "mtllib nothing.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
  ResourceScene obj(dir.path(), R"({"file":"meshes/square.obj"})");
  Mesh* m = obj.mesh();
  ASSERT_NE(m, nullptr);
  // The two faces name six corners but only four different position and UV pairs, so equal corners
  // are merged into one vertex.
  EXPECT_EQ(m->vertexCount(), 4u);
  EXPECT_EQ(m->triangleCount(), 2u);
  EXPECT_EQ(m->vertexView()[1], Vector3(-1, 0, 0)) << "x is negated: the file is right-handed";
  // The third corner's UV stays (1, 1) as in the file. Turning v upside down on the way in would
  // give (1, 0).
  EXPECT_EQ(m->uvView()[2], Vector2(1, 1));
  // Seen from +z in the file is seen from +z here, and the engine's normal says so.
  EXPECT_NEAR(glm::distance(m->normalView()[0], Vector3(0, 0, 1)), 0, 1e-6f);

  write(dir / "tri.gltf", gltfTriangle(""));
  ResourceScene gltf(dir.path(), R"({"name":"Tri","file":"tri.gltf"})");
  ASSERT_EQ(gltf.mesh()->vertexCount(), 3u);
  // The file's (1,0,0) becomes (1,0,2) through the node and then (-1,0,2) once x is negated.
  // Vertex 1 is still vertex 1, so the vertex array keeps the file's order.
  EXPECT_EQ(gltf.mesh()->vertexView()[1], Vector3(-1, 0, 2)) << "placed by its node, x negated";
  EXPECT_NEAR(glm::distance(gltf.mesh()->normalView()[0], Vector3(0, 0, 1)), 0, 1e-6f);

  // The only tri.bin is in parts, next to the file that names it, so this loads only if the uri is
  // resolved against the glTF file's own folder and not the resource root.
  write(dir / "parts/tri.gltf", gltfTriangle("tri.bin"));
  float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The length is passed because the float bytes contain zeros, and a string built from the
  // pointer alone would end at the first one.
  write(dir / "parts/tri.bin", std::string(reinterpret_cast<const char*>(xyz), sizeof xyz));
  ResourceScene external(dir.path(), R"({"file":"parts/tri.gltf"})");
  EXPECT_EQ(external.mesh()->vertexCount(), 3u) << "a buffer beside the file";
}

TEST(MeshFile, NothingOutsideTheResourceFolderIsRead) {
  TempDir outside, dir;
  // 36 bytes is the length gltfTriangle declares, and secret.obj is a well-formed triangle. Both
  // have the right size or form, so a refusal comes from where they are.
  write(outside / "secret.bin", std::string(36, '\0'));
  write(outside / "secret.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // Creating a symlink does not make missing parent folders, and the links come before the first
  // write into this folder.
  std::filesystem::create_directories(dir.path());
  std::filesystem::create_symlink(outside / "secret.obj", dir / "link.obj");
  std::filesystem::create_symlink(outside / "secret.bin", dir / "link.bin");
  write(dir / "up.gltf", gltfTriangle("../secret.bin"));
  write(dir / "abs.gltf", gltfTriangle((outside / "secret.bin").string()));
  write(dir / "linked.gltf", gltfTriangle("link.bin"));
  write(dir / "broken.gltf", "{ not json");
  write(dir / "empty.obj", "# nothing\n");
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"link.obj", "\"link.obj\" leads out of the resource folder"},
      {"up.gltf", "leads out of the resource folder"},
      {"abs.gltf", "is an absolute path"},
      {"linked.gltf", "a buffer of the file: \"link.bin\" leads out of the resource folder"},
      {"broken.gltf", "is not valid glTF"},
      {"empty.obj", "holds no triangles"},
  };
  for (const Case& c : cases) {
    std::string e = loadError(std::string(R"({"file":")") + c.file + "\"}", dir.path());
    EXPECT_NE(e.find(c.expected), std::string::npos) << c.file << "\n  " << e;
    // Checked for link.obj and linked.gltf only. The uri in abs.gltf spells out the outside path
    // itself, so an error quoting that uri may show it.
    if (std::string_view(c.file).starts_with("link")) {
      EXPECT_EQ(e.find(outside.path().string()), std::string::npos)
          << "where a link leads is not shown: " << e;
    }
  }
}

TEST(MeshScene, AMeshMadeFromSettingsDumpsTheSettingsUntilItsArraysAreWritten) {
  SampleScene s(R"({"objects":[
      {"name":"A","components":[{"type":"MeshFilter","mesh":{"name":"Tube","primitive":"Pipe","segments":8,"comment":"x"}}]},
      {"name":"B","components":[{"type":"MeshFilter","mesh":{"vertices":[[0,0,0]]}}]}]})");
  MeshFilter* a = s.component<MeshFilter>("A");
  // The dump gives back the keys the scene wrote, not the generated arrays, and does not fill in
  // defaults such as the radius.
  EXPECT_EQ(FieldTraits<Ref<Mesh>>::dump(a->sharedMesh),
            Json::parse(R"({"name":"Tube","primitive":"Pipe","segments":8})"))
      << "the settings as the scene gave them, without the comment";
  EXPECT_TRUE(FieldTraits<Ref<Mesh>>::dump(s.component<MeshFilter>("B")->sharedMesh).contains("vertices"));
  // Clearing the UVs moves no vertex, yet it counts as a write: the settings no longer describe
  // the mesh exactly, so from here the dump has to hold the arrays.
  a->sharedMesh->setUV({});
  Json edited = FieldTraits<Ref<Mesh>>::dump(a->sharedMesh);
  EXPECT_EQ(edited["vertices"].size(), a->sharedMesh->vertexCount()) << "written since: the arrays";
}
