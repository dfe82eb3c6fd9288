// swplay render and swplay export: what they write, their usage errors, a camera that cannot
// make a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/codec/md5.hpp"
#include "platform/engine/codec/png.hpp"
#include "platform/engine/mesh_file.hpp"
#include "platform/engine/text_file.hpp"
#include "player/core/picture_commands.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

using test::TempDir;

// A pipe that orbits its hub every frame, seen by a main camera, and a camera that cannot see.
constexpr const char* kScene = R"({"screen":{"width":1080,"height":1920},"run":{"frames":4},"objects":[
  {"name":"Eye","tag":"MainCamera","transform":{"position":[0,1,-5]},"components":[{"type":"Camera"}]},
  {"name":"Broken","transform":{"position":[0,0,-4]},"components":[{"type":"Camera","near":5,"far":1}]},
  {"name":"Hub","children":[{"name":"Pipe","transform":{"position":[1,0,0]},"components":[
    {"type":"MeshFilter","mesh":{"primitive":"Pipe","segments":16,"rings":2}},
    {"type":"SubSphere","speed":60}]}]}]})";

// What one command run left behind. The tests expect status 0 for success, 2 for a usage error and
// 1 for a scene that does not load.
struct Outcome {
  int status = 0;
  std::string out, err;
};

// Runs the command in this process with new streams for each call, so the captured text belongs to
// that run alone.
Outcome render(RenderArgs a) {
  std::ostringstream out, err;
  Outcome r;
  r.status = renderPictures(builtinCatalog(), a, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

Outcome exportFile(ExportArgs a) {
  std::ostringstream out, err;
  Outcome r;
  r.status = exportMeshFile(builtinCatalog(), a, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The stem "lift" matters: pictures of a sequence are named after the scene, as in lift_0010.png.
// The temporary stream closes at the end of its statement, so the text is on disk before the path
// is returned.
std::filesystem::path writeScene(const TempDir& dir, const char* text = kScene) {
  std::ofstream(dir / "lift.json") << text;
  return dir / "lift.json";
}

// Counts the direct entries, folders included, without descending into them.
size_t filesIn(const std::filesystem::path& d) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d)) ++n;
  return n;
}

// A file that cannot be read gives an empty string, so two missing files would compare equal;
// callers assert the command's status before they compare digests.
std::string fileMd5(const std::filesystem::path& p) {
  std::optional<std::string> bytes = readTextFile(p);
  return bytes ? codec::md5Hex(*bytes) : "";
}

}  // namespace

TEST(RenderCommand, WritesOnePictureOfTheAskedSizeAndTheSameBytesEveryTime) {
  TempDir dir;
  RenderArgs a;
  a.scene = writeScene(dir);
  a.output = (dir / "one.png").string();
  a.size = "96x64";
  Outcome r = render(a);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 picture of 96x64"), std::string::npos) << r.out;
  std::optional<std::string> bytes = readTextFile(dir / "one.png");
  ASSERT_TRUE(bytes);
  codec::Image img =
      codec::decodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  EXPECT_EQ(img.width, 96);
  EXPECT_EQ(img.height, 64);
  const std::string first = fileMd5(dir / "one.png");
  ASSERT_EQ(render(a).status, 0);
  EXPECT_EQ(fileMd5(dir / "one.png"), first) << "same scene, same frame, same bytes";
  // Until here the frame was unset, which took the scene's own run length; an explicit 0 asks for
  // the start.
  a.frame = 0;
  ASSERT_EQ(render(a).status, 0);
  EXPECT_NE(fileMd5(dir / "one.png"), first)
      << "the default frame is the scene's last (4), the pipe further on";
}

TEST(RenderCommand, FramesGoToAFolderOnePictureEach) {
  TempDir dir;
  std::filesystem::create_directory(dir / "seq");
  RenderArgs a;
  a.scene = writeScene(dir);
  // The closing slash makes the output a folder rather than a file name.
  a.output = (dir / "seq").string() + "/";
  // First frame, last frame and step, with the last included: 0, 10, 20 and 30 give four pictures.
  // The range may run past the 4 frames the scene itself asks for.
  a.frames = "0:30:10";
  a.size = "32x32";
  Outcome r = render(a);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"lift_0000.png", "lift_0010.png", "lift_0020.png", "lift_0030.png"})
    EXPECT_TRUE(std::filesystem::exists(dir / "seq" / f)) << f;
  EXPECT_EQ(filesIn(dir / "seq"), 4u);
  EXPECT_NE(r.err.find("render: 4/4 pictures (frame 30)"), std::string::npos) << "progress: " << r.err;
  EXPECT_NE(fileMd5(dir / "seq/lift_0000.png"), fileMd5(dir / "seq/lift_0030.png"));
}

TEST(RenderCommand, UsageErrorsWriteNothing) {
  TempDir dir;
  const auto scene = writeScene(dir);
  struct Case {
    const char* output;
    const char* size;
    const char* frames;
    // Empty means that no single frame was asked for, which differs from frame 0; only the case
    // that mixes it with a range sets it.
    std::optional<int> frame;
    const char* camera;
    const char* message;
  } cases[] = {
      {"missing/", "", "", {}, "", "the folder does not exist"},
      {"missing/a.png", "", "", {}, "", "the folder it goes in does not exist"},
      {"a.png", "0x10", "", {}, "", "each side is 1 to 16384 pixels"},
      {"a.png", "16385x10", "", {}, "", "each side is 1 to 16384 pixels"},
      {"a.png", "wide", "", {}, "", "expected WxH"},
      {"a.png", "", "0:10", {}, "", "-o names a folder"},
      {"a.png", "", "10:0", {}, "", "frames from A to B"},
      {"a.png", "", "0:10", 3, "", "do not go together"},
      {"a.jpg", "", "", {}, "", "a picture is a .png file"},
      {"a.png", "", "", {}, "Nobody", "no object of that name with a Camera"},
  };
  for (const Case& c : cases) {
    RenderArgs a;
    a.scene = scene;
    // Joining keeps a trailing slash, so "missing/" still reaches the command as a folder.
    a.output = (dir / c.output).string();
    a.size = c.size;
    a.frames = c.frames;
    a.frame = c.frame;
    a.camera = c.camera;
    Outcome r = render(a);
    EXPECT_EQ(r.status, 2) << c.output << " " << c.size << " " << c.frames;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one folder, so a file left by any of them would also upset the counts after
    // it.
    EXPECT_EQ(filesIn(dir.path()), 1u) << "only the scene: " << c.message;
  }
}

TEST(RenderCommand, ACameraThatCannotSeeIsReportedOnceAndTheSceneIsFramed) {
  TempDir dir;
  RenderArgs a;
  a.scene = writeScene(dir);
  a.output = dir.path().string() + "/";
  // Without a step the range takes every frame, so 0 to 3 is four pictures and four chances to
  // repeat the message.
  a.frames = "0:3";
  a.size = "32x24";
  a.camera = "Broken";
  Outcome r = render(a);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string line =
      "the camera \"Broken\" cannot make a picture: its near plane (5) is not in front of its far plane (1)";
  size_t at = r.err.find(line);
  ASSERT_NE(at, std::string::npos) << r.err;
  // The search resumes one character past the first hit, so it finds only a second copy of the
  // line.
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "once, not every frame: " << r.err;
  // The four pictures land beside the scene file, which makes five.
  EXPECT_EQ(filesIn(dir.path()), 5u);
}

TEST(ExportCommand, WritesTheDeformedSceneAtTheFrameAndRefusesWhatItCannotWrite) {
  TempDir dir;
  ExportArgs a;
  a.scene = writeScene(dir);
  a.output = (dir / "lift.glb").string();
  a.frame = 3;
  Outcome r = exportFile(a);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 mesh ("), std::string::npos) << r.out;
  // Reads an exported file back and returns the corners of the box around its vertices. The checks
  // inside are EXPECT because gtest's ASSERT returns without a value, which a lambda returning a
  // pair cannot do.
  auto bounds = [&](const char* name) {
    MeshData back;
    std::string error;
    EXPECT_TRUE(readMeshFile(dir / name, name, back, error)) << error;
    // The corners start inside out, so the first vertex replaces both; a mesh without vertices
    // would leave lo above hi.
    Vector3 lo(1e9f), hi(-1e9f);
    for (const Vector3& v : back.vertices) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    return std::pair{lo, hi};
  };
  auto [lo3, hi3] = bounds("lift.glb");
  a.frame = 0;
  a.output = (dir / "lift0.glb").string();
  ASSERT_EQ(exportFile(a).status, 0);
  auto [lo0, hi0] = bounds("lift0.glb");
  // In world space: the pipe (radius 0.5) one metre to the right of its hub.
  EXPECT_NEAR(lo0.x, 0.5f, 1e-4f);
  // The hub sits at the origin and the pipe at x 1, so a radius of 0.5 spans 0.5 to 1.5.
  // Coordinates local to the pipe would give -0.5 to 0.5 instead.
  EXPECT_NEAR(hi0.x, 1.5f, 1e-4f);
  EXPECT_GT(glm::distance(lo3, lo0), 0.05f) << "three frames later the pipe has moved along its orbit";

  for (auto [output, message] : {std::pair{"lift.stl", "a mesh file is .gltf, .glb or .obj"},
                                 {"missing/lift.obj", "the folder it goes in does not exist"}}) {
    a.output = (dir / output).string();
    Outcome bad = exportFile(a);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(message), std::string::npos) << bad.err;
  }
  // The output is valid again, so only the scene can be at fault, and the status is 1 instead of
  // the usage error's 2.
  a.output = (dir / "x.obj").string();
  a.scene = dir / "nope.json";
  EXPECT_EQ(exportFile(a).status, 1) << "a scene that does not load";
  EXPECT_FALSE(std::filesystem::exists(dir / "x.obj"));
}

}  // namespace swkit

namespace swkit {

// The example's picture, pinned for this Mesa (llvmpipe): a change of the drawing, the scene or
// its deformation shows here. Regenerate with:
//   swplay render examples/bend.json --frame 60 --size 120x160 -o bend.png && md5sum bend.png
TEST(RenderCommand, TheExamplePictureIsPinned) {
  TempDir dir;
  RenderArgs a;
  a.scene = std::filesystem::path(std::getenv("SWKIT_SOURCE_DIR") ? std::getenv("SWKIT_SOURCE_DIR") : ".") /
            "examples/bend.json";
  a.output = (dir / "bend.png").string();
  a.frame = 60;
  a.size = "120x160";
  ASSERT_EQ(render(a).status, 0);
  // The digest covers the whole file, so a change in how the PNG is encoded shows here too, even
  // with equal pixels.
  EXPECT_EQ(fileMd5(dir / "bend.png"), "4eb3440721ff222d25d7c5898868978e");
}

// The example's meshes as another tool reads them: the GLB back through tinygltf, every mesh at
// its place in world space.
TEST(ExportCommand, TheExampleExportsEveryMeshInWorldSpace) {
  TempDir dir;
  ExportArgs a;
  a.scene = std::filesystem::path(std::getenv("SWKIT_SOURCE_DIR") ? std::getenv("SWKIT_SOURCE_DIR") : ".") /
            "examples/deformers.json";
  a.output = (dir / "d.glb").string();
  a.frame = 60;
  Outcome r = exportFile(a);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 meshes"), std::string::npos) << r.out;
  // All four meshes are read back into this one MeshData, so its vertex count is their sum: 2178 +
  // 132 + 1225 + 651 + 561 = 4747. Vertices merged or split on the way would change it.
  MeshData back;
  std::string error;
  ASSERT_TRUE(readMeshFile(dir / "d.glb", "d.glb", back, error)) << error;
  // Pipe (33 x 33 twice, 4 rings of 33), Rock (49 x 25), Flag (21 x 31), Face (33 x 17).
  EXPECT_EQ(back.vertices.size(), 2u * 33 * 33 + 4 * 33 + 49 * 25 + 21 * 31 + 33 * 17);
  Vector3 lo(1e9f), hi(-1e9f);
  for (const Vector3& v : back.vertices) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  // Before the deformers reshape them: the pipe's left side at x -3.3, the face's right at 6.7.
  EXPECT_NEAR(lo.x, -3.3f, 0.5f);
  // The half-unit tolerance leaves room for what the deformers do by frame 60, yet meshes left
  // around their own origins would miss these far-apart edges.
  EXPECT_NEAR(hi.x, 6.7f, 0.5f);
}

}  // namespace swkit
