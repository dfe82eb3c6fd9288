// A picture of every deformer kind for docs/deformers.md: a box (1 x 2 x 1, in 6 x 12 x 6
// segments) under the kind at the setting of the kinds table, drawn offscreen as `swplay render`
// draws. Each picture's MD5 is pinned in docs/deformers/pictures.md5 (for the Mesa this project's
// setup installs), and the PNG files beside it must be those pictures: a formula that changes
// fails here until the pictures are made again with
//   SWKIT_UPDATE_PICTURES=1 build/dev/tests/deformer_tests --gtest_filter='DeformerPictures.*'

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/engine/codec/md5.hpp"
#include "platform/engine/codec/png.hpp"
#include "platform/engine/mesh_primitives.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/view.hpp"
#include "tests/platform/deformer/deform_kinds_table.hpp"

namespace swkit::test {
namespace {

namespace fs = std::filesystem;
constexpr int kSide = 160;

fs::path picturesDir() {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  return fs::path(src ? src : ".") / "docs" / "deformers";
}

std::vector<Vector3> boxVertices(Engine& e, std::vector<uint32_t>& tris) {
  Mesh* m = MeshLibrary::of(e).create("");
  PrimitiveShape shape;
  shape.kind = PrimitiveKind::Cube;
  shape.segments = {6, 12, 6};
  shape.size = Vector3(1, 2, 1);
  buildPrimitive(*m, shape);
  tris = m->triangles();
  std::vector<Vector3> v = m->vertices();
  for (Vector3& p : v) p.y += 1;  // standing on y = 0, as the kinds table's grid
  return v;
}

std::map<std::string, std::string> pinned() {
  std::map<std::string, std::string> m;
  std::ifstream in(picturesDir() / "pictures.md5");
  std::string hash, name;
  while (in >> hash >> name) m[name] = hash;
  return m;
}

std::string fileMd5(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  return codec::md5Hex(std::string_view(bytes));
}

TEST(DeformerPictures, EveryKindsPictureIsCurrent) {
  std::string error;
  auto renderer = OffscreenRenderer::create(kSide, kSide, error);
  if (!renderer) GTEST_SKIP() << "no offscreen OpenGL: " << error;
  const bool update = std::getenv("SWKIT_UPDATE_PICTURES") != nullptr;
  const std::map<std::string, std::string> want = update ? std::map<std::string, std::string>{} : pinned();
  std::ostringstream table;
  for (const Kind& k : allKinds()) {
    SCOPED_TRACE(k.name);
    Engine probe;
    std::vector<uint32_t> tris;
    DeformScene s(boxVertices(probe, tris));
    ASSERT_TRUE(s.mesh->setTriangles(tris));
    Component* c = k.add(s);
    k.activate(c);
    DrawList list;
    drawScene(s.engine, list);
    const codec::Image img = renderer->draw(list, framingView(list, kSide, kSide));
    const std::vector<uint8_t> png = codec::encodePng(img);
    const std::string hash = codec::md5Hex(png);
    const fs::path file = picturesDir() / (k.name + ".png");
    table << hash << "  " << k.name << "\n";
    if (update) {
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      continue;
    }
    auto it = want.find(k.name);
    ASSERT_NE(it, want.end()) << "no pinned picture: make them again (see the top of this file)";
    EXPECT_EQ(hash, it->second) << "the picture changed: make them again (see the top of this file)";
    EXPECT_EQ(fileMd5(file), it->second) << file << " is not the pinned picture";
  }
  if (update) std::ofstream(picturesDir() / "pictures.md5") << table.str();
}

}  // namespace
}  // namespace swkit::test
