// Deformation is lazy: in the deformers example, whose machine rewrites every deformer's settings
// in every frame, no frame computes a deformed mesh while nothing reads one; a read computes once,
// a second read in the same frame not at all, and the next frame's changed settings count only
// when someone reads again.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/deformer/deformed_mesh.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/mesh_primitives.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"

namespace swkit::test {
namespace {

Json exampleScene(const char* name) {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(src ? src : ".") / "examples" / name);
  return Json::parse(in);
}

TEST(LazyDeformation, NoFrameComputesWhileNothingReads) {
  DeformerScene s(exampleScene("deformers.json"), "deformers.json");
  // A mesh under every deformed object (the example itself has none).
  for (const char* name : {"Pipe", "Rock", "Flag", "Face"}) {
    Mesh* m = MeshLibrary::of(s.engine).create("");
    PrimitiveShape shape;
    shape.kind = PrimitiveKind::Cylinder;
    shape.segments = {16, 1, 1};
    shape.rings = 8;
    buildPrimitive(*m, shape);
    s.object(name).addComponent<MeshFilter>()->sharedMesh = Ref<Mesh>(m);
  }
  MeshDeformation& md = MeshDeformation::of(s.engine);
  s.step(90);  // the machine sweeps every deformer in each of these frames
  EXPECT_EQ(md.computations(), 0u);

  SceneObject& flag = s.object("Flag");  // bound to the twist warp, which the machine turns
  const uint64_t v = deformedMesh(flag)->version;
  EXPECT_EQ(md.computations(), 1u);
  deformedMesh(flag);
  EXPECT_EQ(md.computations(), 1u);

  s.step(10);  // the settings move on; nobody reads
  EXPECT_EQ(md.computations(), 1u);
  EXPECT_GT(deformedMeshVersion(flag), v);
  EXPECT_EQ(md.computations(), 1u);
  deformedMesh(flag);
  EXPECT_EQ(md.computations(), 2u);
}

}  // namespace
}  // namespace swkit::test
