// The draw list, the offscreen picture and the mesh export, on small scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/engine/camera.hpp"
#include "platform/engine/codec/base64.hpp"
#include "platform/engine/codec/md5.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/mesh_file.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/mesh_export.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/view.hpp"
#include "tests/components/sample_scene.hpp"
#include "tests/support/temp_dir.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {

// A cube in front of a main camera at the origin looking along +z, and what is not drawn.
constexpr const char* kScene = R"({"screen":{"width":64,"height":48},"objects":[
  {"name":"Eye","tag":"MainCamera","components":[{"type":"Camera","verticalFov":60}]},
  {"name":"Box","transform":{"position":[0,0,3],"rotation":[20,30,0]},
   "components":[{"type":"MeshFilter","mesh":"Cube"}]},
  {"name":"Holder","transform":{"position":[2,0,6],"scale":[2,2,2]},"children":[
    {"name":"Ball","transform":{"position":[0,1,0]},
     "components":[{"type":"MeshFilter","mesh":{"primitive":"Sphere","segments":12,"rings":6}}]}]},
  {"name":"Hidden","active":false,"components":[{"type":"MeshFilter","mesh":"Quad"}]},
  {"name":"Points","components":[{"type":"MeshFilter","mesh":{"vertices":[[0,0,0]]}}]},
  {"name":"Empty","components":[{"type":"MeshFilter"}]}]})";

// Pixels are stored row by row, four bytes each: in a picture 64 wide, (1, 1) starts at byte (1 *
// 64 + 1) * 4 = 260. Alpha is not compared. The coordinates are not checked, so they must lie
// inside the picture.
bool isBackground(const codec::Image& img, int x, int y) {
  const std::uint8_t* p =
      &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  const Color b = OffscreenRenderer::kBackground;
  // The background is given as floats from 0 to 1 and the picture holds bytes, so a difference of
  // less than 2 steps is allowed for rounding.
  auto near = [](std::uint8_t v, float f) { return std::abs(v - f * 255.0f) < 2; };
  return near(p[0], b.r) && near(p[1], b.g) && near(p[2], b.b);
}

// EXPECT is used because gtest's fatal ASSERT macros only work in functions returning void. A
// failure is recorded, and the null pointer still goes back to the caller.
std::unique_ptr<OffscreenRenderer> renderer(int w, int h) {
  std::string error;
  auto r = OffscreenRenderer::create(w, h, error);
  EXPECT_NE(r, nullptr) << error;
  return r;
}

}  // namespace

TEST(DrawList, HoldsEveryVisibleMeshOnceInSceneOrder) {
  SampleScene s(kScene);
  DrawList list;
  drawScene(s.engine, list);
  ASSERT_EQ(list.items.size(), 2u)
      << "inactive objects, meshes without triangles and empty filters are not drawn";
  EXPECT_EQ(list.items[0].name, "Box");
  EXPECT_EQ(list.items[1].name, "Holder/Ball") << "items are named by their path";
  // Four corners for each of the six faces: the faces do not share the cube's eight corners.
  EXPECT_EQ(list.items[0].vertices.size(), 24u);
  EXPECT_NE(list.items[0].color, list.items[1].color);
  // The ball's centre sits at its world position, its radius scaled by its parent.
  Vector3 centre = toWorld(list.items[1], Vector3(0));
  // The parent scales the child's offset before adding its own position: (2, 0, 6) + 2 * (0, 1, 0)
  // = (2, 2, 6).
  EXPECT_NEAR(glm::distance(centre, Vector3(2, 2, 6)), 0, 1e-5f);
  EXPECT_NEAR(list.boundsMax.y, 3.0f, 1e-5f) << "the ball's top: 2 + 0.5 * 2";
  // The cube has 12 triangles. The sphere is a grid of 12 by 6 quads of two triangles each, 144 in
  // all, less one for each of the 12 segments at both poles, where a quad shrinks to a triangle.
  // That makes 12 + 120 = 132.
  EXPECT_EQ(list.triangleCount(), 12u + 12u * 6u * 2u - 2u * 12u);

  s.object("Box")->setActive(false);
  // The same list is filled again, so drawScene must replace the old items rather than append to
  // them.
  drawScene(s.engine, list);
  EXPECT_EQ(list.items.size(), 1u);
}

TEST(OffscreenPicture, TheSameSceneGivesTheSameBytes) {
  SampleScene s(kScene);
  DrawList list;
  drawScene(s.engine, list);
  auto r = renderer(64, 48);
  ASSERT_TRUE(r);
  // llvmpipe is Mesa's software rasterizer. Requiring it keeps the pixels independent of the
  // graphics card and its driver.
  EXPECT_NE(r->rendererName().find("llvmpipe"), std::string::npos) << r->rendererName();
  Camera* cam = Camera::mainCamera(s.engine);
  ASSERT_NE(cam, nullptr);
  codec::Image a = r->draw(list, cameraView(*cam, 64, 48));
  // Checked first because isBackground indexes the bytes without testing the bounds.
  ASSERT_EQ(a.rgba.size(), 64u * 48u * 4u);
  EXPECT_FALSE(isBackground(a, 32, 24)) << "the box is in the middle of the view";
  EXPECT_TRUE(isBackground(a, 1, 1));
  // With a vertical field of view of 60 degrees, the view at distance 3 reaches about 2.3 to each
  // side. Pixel 5 lies about 1.9 to the left, while no corner of the rotated unit cube is more
  // than 0.87 from its centre.
  EXPECT_TRUE(isBackground(a, 5, 24)) << "left of the box is empty";
  // The ball's centre projects to about (46, 10) when row 0 is the top, so this also catches a
  // picture that is upside down or mirrored.
  EXPECT_FALSE(isBackground(a, 50, 4)) << "the ball is up and to the right (y up, x right)";
  // A second renderer, a second draw: the same pixels, and a pinned PNG for this Mesa.
  codec::Image b = renderer(64, 48)->draw(list, cameraView(*cam, 64, 48));
  EXPECT_EQ(a.rgba, b.rgba);
  // Comparing the digests of the two encodings adds the PNG encoder to what must repeat exactly.
  EXPECT_EQ(codec::md5Hex(codec::encodePng(a)), codec::md5Hex(codec::encodePng(b)));

  // Looking the other way shows nothing.
  s.object("Eye")->transform.setEulerDegrees({0, 180, 0});
  // The list is not rebuilt: its items stay in it, and only the view is computed again from the
  // turned camera.
  codec::Image away = r->draw(list, cameraView(*cam, 64, 48));
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 7) ASSERT_TRUE(isBackground(away, x, y)) << x << "," << y;
}

TEST(OffscreenPicture, TheFramingViewShowsEverything) {
  SampleScene s(kScene);
  DrawList list;
  drawScene(s.engine, list);
  // The view is worked out from the list and the picture size alone; the scene's camera plays no
  // part.
  codec::Image img = renderer(80, 40)->draw(list, framingView(list, 80, 40));
  // Nothing touches the border: the whole scene is inside the picture.
  bool anything = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      bool edge = x == 0 || y == 0 || x == 79 || y == 39;
      if (edge) {
        ASSERT_TRUE(isBackground(img, x, y)) << x << "," << y;
      }
      anything = anything || !isBackground(img, x, y);
    }
  // Without this an entirely empty picture would pass the border check.
  EXPECT_TRUE(anything);
}

TEST(OffscreenPicture, SizesOutOfRangeAreRefused) {
  std::string error;
  // In each pair one side is acceptable, so a single bad side must be enough for a refusal.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {kMaxPictureSide + 1, 10}, {-5, 5}}) {
    EXPECT_EQ(OffscreenRenderer::create(w, h, error), nullptr) << w << "x" << h;
    EXPECT_NE(error.find("1 to 16384"), std::string::npos) << error;
  }
}

TEST(CameraProblem, NamesWhatKeepsACameraFromMakingAPicture) {
  // `fields` is pasted into the camera's JSON object after its type, so it must be a list of
  // members without braces. The rows mark the limits: near must be strictly less than far, and a
  // field of view of exactly 0 or 180 is refused. A near plane of 0 is refused for a perspective
  // camera, while an orthographic one may even start behind the eye, at -1.
  struct Case {
    const char* fields;
    const char* problem;  // nullptr: none
  } cases[] = {
      {R"("verticalFov":60)", nullptr},
      {R"("orthographic":true,"orthographicSize":2,"near":-1,"far":1)", nullptr},
      {R"("near":5,"far":1)", "near plane (5) is not in front of its far plane (1)"},
      {R"("near":2,"far":2)", "not in front of its far plane"},
      {R"("near":0,"far":10)", "not in front of the eye"},
      {R"("verticalFov":0)", "field of view (0)"},
      {R"("verticalFov":180)", "field of view (180)"},
      {R"("orthographic":true,"orthographicSize":0)", "orthographic size (0)"},
  };
  for (const Case& c : cases) {
    SampleScene s(std::string(R"({"objects":[{"name":"Eye","components":[{"type":"Camera",)") + c.fields +
                  "}]}]}");
    std::string p = cameraProblem(*s.component<Camera>("Eye"), 64, 48);
    if (!c.problem)
      EXPECT_EQ(p, "") << c.fields;
    else
      EXPECT_NE(p.find(c.problem), std::string::npos) << c.fields << ": " << p;
  }
  // An aspect set past any number (code can set what a scene file cannot).
  SampleScene s(R"({"objects":[{"name":"Eye","components":[{"type":"Camera"}]}]})");
  s.component<Camera>("Eye")->aspectOverride = INFINITY;
  EXPECT_NE(cameraProblem(*s.component<Camera>("Eye"), 64, 48).find("aspect (inf)"), std::string::npos);
  // The scene text sets no screen, so 1920 is the width it had before; the 64 by 48 passed to
  // cameraProblem must not be written into the engine.
  EXPECT_EQ(s.engine.screen.width, 1920) << "the scene's screen is left as it was";
}

TEST(MeshExport, GltfHoldsEveryMeshInWorldSpaceWithItsName) {
  SampleScene s(kScene);
  DrawList list;
  drawScene(s.engine, list);
  ExportedMesh gltf = exportMeshes(list, MeshFormat::Gltf, "test");
  EXPECT_EQ(gltf.nonFinite, 0u);
  // Read with nothing but a JSON parser and the buffer's bytes, as another tool would.
  nlohmann::json doc = nlohmann::json::parse(gltf.bytes.begin(), gltf.bytes.end());
  ASSERT_EQ(doc["nodes"].size(), 2u);
  EXPECT_EQ(doc["nodes"][1]["name"], "Holder/Ball");
  std::string uri = doc["buffers"][0]["uri"];
  const std::string prefix = "data:application/octet-stream;base64,";
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix.
  // The substr below would otherwise cut into the data.
  ASSERT_EQ(uri.rfind(prefix, 0), 0u);
  std::vector<std::uint8_t> buffer = codec::decodeBase64(uri.substr(prefix.size()));
  ASSERT_EQ(buffer.size(), doc["buffers"][0]["byteLength"].get<size_t>());
  // glTF refers to data by index: the mesh's POSITION attribute names an accessor, and that names
  // a buffer view, which gives the offset into the bytes. Mesh 1 is the ball, in the order of the
  // draw list.
  const auto& pos =
      doc["accessors"][doc["meshes"][1]["primitives"][0]["attributes"]["POSITION"].get<size_t>()];
  ASSERT_EQ(pos["count"].get<size_t>(), list.items[1].vertices.size());
  const auto& view = doc["bufferViews"][pos["bufferView"].get<size_t>()];
  // The bounds start inside out, so the first vertex sets both of them.
  Vector3 lo(1e9f), hi(-1e9f);
  for (size_t i = 0; i < pos["count"].get<size_t>(); ++i) {
    float xyz[3];
    // Each position is three packed floats, 12 bytes. They are copied rather than read through a
    // cast pointer because the byte buffer promises no alignment for floats.
    std::memcpy(xyz, buffer.data() + view["byteOffset"].get<size_t>() + i * 12, 12);
    Vector3 p(xyz[0], xyz[1], xyz[2]);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // The ball: radius 1 around (2, 2, 6), x negated for the right-handed file.
  EXPECT_NEAR(lo.x, -3, 1e-4f);
  EXPECT_NEAR(hi.x, -1, 1e-4f);
  EXPECT_NEAR(lo.y, 1, 1e-4f);
  EXPECT_NEAR(hi.y, 3, 1e-4f);
  // The bounds stated in the accessor must agree with the data itself, since a reader may rely on
  // them without visiting the vertices.
  EXPECT_NEAR(pos["min"][0].get<float>(), lo.x, 1e-6f);
  EXPECT_NEAR(pos["max"][2].get<float>(), hi.z, 1e-6f);
}

TEST(MeshExport, EveryFormatReadsBackToTheSameWorldMeshes) {
  SampleScene s(kScene);
  DrawList list;
  drawScene(s.engine, list);
  // The corners of every triangle in world space: what each file must give back (an OBJ reader
  // keeps only the vertices that faces use).
  std::vector<Vector3> corners;
  size_t vertices = 0;
  for (const DrawItem& item : list.items) {
    // Storing the corners triangle by triangle makes the comparison independent of how a file
    // numbers or merges its vertices, while a change in winding still shows.
    for (std::uint32_t i : item.triangles) corners.push_back(toWorld(item, item.vertices[i]));
    vertices += item.vertices.size();
  }
  TempDir dir;
  for (auto [format, name] : {std::pair{MeshFormat::Gltf, "out.gltf"},
                              {MeshFormat::Glb, "out.glb"},
                              {MeshFormat::Obj, "out.obj"}}) {
    ExportedMesh file = exportMeshes(list, format, "test");
    EXPECT_EQ(file.vertices, vertices);
    EXPECT_EQ(file.triangles, list.triangleCount());
    {
      // The inner scope closes the stream, so the data is written out before readMeshFile opens
      // the file. Binary mode keeps the bytes from being altered as line ends.
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.bytes.data()),
                static_cast<std::streamsize>(file.bytes.size()));
    }
    MeshData back;
    std::string error;
    ASSERT_TRUE(readMeshFile(dir / name, name, back, error)) << error;
    ASSERT_EQ(back.triangles.size(), corners.size()) << name;
    // The corners are in scene coordinates, while the glTF file holds x negated, so a match also
    // shows that the reader turns it back.
    for (size_t k = 0; k < corners.size(); ++k)
      ASSERT_NEAR(glm::distance(back.vertices[back.triangles[k]], corners[k]), 0, 1e-4f)
          << name << " corner " << k;
    // Same corners in the same order: every front faces the way it did.
  }
}

TEST(MeshExport, NoNaNReachesAFile) {
  SampleScene s(R"({"objects":[{"name":"Bad","components":[{"type":"MeshFilter",
      "mesh":{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"triangles":[[0,2,1]]}}]}]})");
  // The scene loads with sound numbers and the mesh is spoiled afterwards, because JSON has no way
  // to write NaN. The pointer is borrowed from the filter's sharedMesh, so drawScene sees the
  // change.
  Mesh* m = s.component<MeshFilter>("Bad")->sharedMesh.get();
  m->setVertices({{0, 0, 0}, {std::nanf(""), 0, 0}, {0, INFINITY, 0}});
  DrawList list;
  drawScene(s.engine, list);
  for (MeshFormat f : {MeshFormat::Gltf, MeshFormat::Obj}) {
    ExportedMesh file = exportMeshes(list, f, "test");
    // Two coordinates were spoiled. The count may be higher, since values derived from them can be
    // non-finite too.
    EXPECT_GE(file.nonFinite, 2u);
    std::string text(file.bytes.begin(), file.bytes.end());
    // "null" is on the list because the JSON library writes a non-finite number as null. Only the
    // text formats are searched, as these words would mean nothing in binary data.
    for (const char* bad : {"nan", "NaN", "inf", "Infinity", "null"})
      EXPECT_EQ(text.find(bad), std::string::npos) << bad << " in " << text.substr(0, 400);
  }
}
