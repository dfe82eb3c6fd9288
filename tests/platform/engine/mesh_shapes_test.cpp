// Meshes: triangles, normals, revisions, and the shapes built with a resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/mesh_primitives.hpp"

using namespace swkit;

namespace {

// Every triangle faces the way its vertices' normals say, and every normal has unit length.
void expectConsistent(const Mesh& m, const char* what) {
  // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
  // its next check. The array sizes are compared first because the loops below index normals by
  // vertex number.
  const auto& v = m.vertexView();
  const auto& n = m.normalView();
  const auto& t = m.triangleView();
  ASSERT_EQ(n.size(), v.size()) << what;
  ASSERT_EQ(m.uvView().size(), v.size()) << what;
  ASSERT_EQ(t.size() % 3, 0u) << what;
  for (const Vector3& x : n) ASSERT_NEAR(glm::length(x), 1.0f, 1e-5f) << what;
  for (size_t i = 0; i < t.size(); i += 3) {
    ASSERT_LT(t[i], v.size());
    ASSERT_LT(t[i + 1], v.size());
    ASSERT_LT(t[i + 2], v.size());
    // The order of the corners gives the direction, and the length is twice the triangle's area.
    // Zero means corners that coincide or lie on a line, which normalize below could not handle.
    Vector3 face = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
    ASSERT_GT(glm::length(face), 0) << what << ": degenerate triangle " << i / 3;
    Vector3 mean = n[t[i]] + n[t[i + 1]] + n[t[i + 2]];
    // The sum of the three normals serves as their mean, since only its direction counts. A dot
    // product above 0.5 allows less than 60 degrees between the two: flat faces give 1, while
    // smooth normals on a curved side lean away from the face.
    ASSERT_GT(glm::dot(glm::normalize(face), glm::normalize(mean)), 0.5f) << what << ": triangle " << i / 3;
  }
}

// The volume a closed mesh encloses: positive when cross(b - a, c - a) points out of it.
float enclosedVolume(const Mesh& m) {
  // Adds the signed volumes of the tetrahedra between the origin and each triangle. For a unit
  // cube around the origin each face gives 1 * 0.5 / 3 = 1/6, and six faces give 1. The sum means
  // nothing for an open surface, and it turns negative if a closed one is wound inward.
  const auto& v = m.vertexView();
  const auto& t = m.triangleView();
  double vol = 0;
  for (size_t i = 0; i < t.size(); i += 3)
    vol += glm::dot(v[t[i]], glm::cross(v[t[i + 1]], v[t[i + 2]])) / 6.0;
  return static_cast<float>(vol);
}

}  // namespace

TEST(Mesh, QuadAndCubeKeepTheirVerticesAndUVs) {
  Engine e;
  Mesh* quad = MeshLibrary::of(e).find("Quad");
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->vertices(),
            (std::vector<Vector3>{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}));
  // The comparison above cannot tell -0 from +0, as they are equal as floats, so the sign bit is
  // read directly.
  EXPECT_FALSE(std::signbit(quad->vertexView()[0].z)) << "z is +0, as the scene dumps have always printed it";
  EXPECT_EQ(quad->uv(), (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // From corner 0, corner 2 lies up and corner 1 lies right, so cross(up, right) points to -z, in
  // agreement with the normals below.
  EXPECT_EQ(quad->triangles(), (std::vector<std::uint32_t>{0, 2, 1, 2, 3, 1}));
  EXPECT_EQ(quad->normals(), std::vector<Vector3>(4, Vector3(0, 0, -1)));

  // The cube as it always was: four vertices per face, face by face.
  const Vector3 faces[6][3] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  // Each row holds the face's outward normal, then the directions in which u and w grow across it.
  for (const auto& f : faces)
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 of the corner is u and bit 1 is w, so corner 2 is (0, 1). On the first face, corner
      // 1 comes out at (0.5, -0.5, -0.5).
      float u = static_cast<float>(corner & 1), w = static_cast<float>(corner >> 1);
      v.push_back(0.5f * f[0] + (u - 0.5f) * f[1] + (w - 0.5f) * f[2]);
      uv.emplace_back(u, w);
    }
  Mesh* cube = MeshLibrary::of(e).find("Cube");
  ASSERT_NE(cube, nullptr);
  // Stops the test on a wrong count, because the loop below reads 24 entries from the cube's
  // views.
  ASSERT_EQ(cube->vertexCount(), 24u);
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(std::memcmp(&cube->vertexView()[i], &v[i], sizeof(Vector3)), 0)
        << "vertex " << i << " bit for bit";
    EXPECT_EQ(cube->uvView()[i], uv[i]);
  }
  EXPECT_EQ(cube->triangleCount(), 12u);
  expectConsistent(*quad, "Quad");
  expectConsistent(*cube, "Cube");
  EXPECT_NEAR(enclosedVolume(*cube), 1.0f, 1e-5f);
}

TEST(Mesh, ShapesFaceOutwardAndEncloseTheirVolume) {
  constexpr float kPi = 3.14159265358979f;
  struct Case {
    const char* what;
    PrimitiveShape shape;
    size_t vertices, triangles;
    float volume;  // NaN: an open surface
    float tolerance;
  };
  auto shape = [](PrimitiveKind k, std::array<int, 3> seg, int rings) {
    // Radius and height keep their defaults. The volumes expected below, such as pi * 0.25 for the
    // cylinder, hold for a radius of 0.5 and a height of 1, so a change of defaults shows up here.
    PrimitiveShape s;
    s.kind = k;
    s.segments = seg;
    s.rings = rings;
    return s;
  };
  PrimitiveShape plane = shape(PrimitiveKind::Plane, {4, 3, 1}, 1);
  plane.size = {2, 1, 1};
  PrimitiveShape cube = shape(PrimitiveKind::Cube, {2, 3, 4}, 1);
  cube.size = {1, 2, 3};
  PrimitiveShape pipe = shape(PrimitiveKind::Pipe, {64, 1, 1}, 4);
  pipe.innerRadius = 0.25f;
  PrimitiveShape openTube = shape(PrimitiveKind::Cylinder, {8, 1, 1}, 2);
  openTube.caps = false;
  PrimitiveShape alongZ = pipe;
  // Exchanging two coordinates to turn a shape would mirror it and reverse its triangles. The
  // turned cases catch that through the normals and the sign of the volume.
  alongZ.axis = 2;
  PrimitiveShape alongX = shape(PrimitiveKind::Cylinder, {64, 1, 1}, 4);
  alongX.axis = 0;
  const float nan = std::nanf("");
  // A grid of n by m segments has (n + 1) * (m + 1) vertices and n * m * 2 triangles, so the plane
  // has 5 * 4 and 4 * 3 * 2. The sphere lacks 2 * 64 triangles because at each pole one of the two
  // in a cell would have no area.
  const Case cases[] = {
      {"plane", plane, 5 * 4, 4 * 3 * 2, nan, 0},
      {"cube", cube, 2 * (3 * 4 + 4 * 5 + 3 * 5), 2 * 2 * (2 * 3 + 3 * 4 + 2 * 4), 6.0f, 1e-4f},
      // A 64-sided prism holds a little less than the round cylinder.
      {"cylinder", shape(PrimitiveKind::Cylinder, {64, 1, 1}, 4), 65 * 5 + 4 * 65, 64 * 4 * 2 + 2 * 64,
       kPi * 0.25f, 0.005f},
      {"pipe", pipe, 2 * 65 * 5 + 4 * 65, 2 * 64 * 4 * 2 + 4 * 64, kPi * (0.25f - 0.0625f), 0.005f},
      {"sphere", shape(PrimitiveKind::Sphere, {64, 1, 1}, 32), 65 * 33, 64 * 32 * 2 - 2 * 64,
       4.0f / 3.0f * kPi * 0.125f, 0.01f},
      {"open tube", openTube, 9 * 3, 8 * 2 * 2, nan, 0},
      {"pipe along z", alongZ, 2 * 65 * 5 + 4 * 65, 2 * 64 * 4 * 2 + 4 * 64, kPi * (0.25f - 0.0625f), 0.005f},
      {"cylinder along x", alongX, 65 * 5 + 4 * 65, 64 * 4 * 2 + 2 * 64, kPi * 0.25f, 0.005f},
  };
  Engine e;
  for (const Case& c : cases) {
    Mesh* m = e.createAsset<Mesh>();
    buildPrimitive(*m, c.shape);
    EXPECT_EQ(m->vertexCount(), c.vertices) << c.what;
    EXPECT_EQ(m->triangleCount(), c.triangles) << c.what;
    expectConsistent(*m, c.what);
    if (!std::isnan(c.volume)) {
      // The tolerance is a fraction of the volume. A prism with 64 sides holds about 0.16 percent
      // less than the round cylinder, well inside the 0.5 percent allowed.
      EXPECT_NEAR(enclosedVolume(*m), c.volume, c.volume * c.tolerance) << c.what;
    }
  }
}

TEST(Mesh, TrianglesNameVerticesAndWritesCountUp) {
  Engine e;
  Mesh* m = e.createAsset<Mesh>();
  m->setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
  std::uint64_t r = m->revision();
  EXPECT_FALSE(m->setTriangles({0, 1})) << "not a multiple of three";
  EXPECT_FALSE(m->setTriangles({0, 1, 4})) << "no vertex 4";
  EXPECT_EQ(m->revision(), r) << "a refused write changes nothing";
  ASSERT_TRUE(m->setTriangles({0, 1, 2, 1, 3, 2}));
  EXPECT_GT(m->revision(), r);
  m->recalculateNormals();
  EXPECT_EQ(m->normals(), std::vector<Vector3>(4, Vector3(0, 0, -1))) << "clockwise seen from -z faces -z";
  EXPECT_FALSE(m->setNormals({{0, 0, 1}})) << "one normal per vertex";

  // Dropping to three vertices removes the triangle (1, 3, 2), which names vertex 3, and leaves
  // (0, 1, 2) as it was. The normals are cut from four to three along with it.
  m->setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  EXPECT_EQ(m->triangles(), (std::vector<std::uint32_t>{0, 1, 2})) << "a triangle that lost a vertex goes";
  EXPECT_EQ(m->normals().size(), 3u);

  Mesh* copy = m->duplicate(e, "Copy");
  EXPECT_EQ(copy->triangles(), m->triangles());
  EXPECT_EQ(copy->normals(), m->normals());
}
