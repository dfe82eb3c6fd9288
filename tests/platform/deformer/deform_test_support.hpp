#pragma once
// A small scene for the deformer library's tests: one object ("Bar") showing a mesh of given
// vertices, with helpers to add deformers and other objects and to read the deformed mesh.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/deformer/deformed_mesh.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit::test {

struct DeformScene {
  Engine engine;
  SceneObject* bar = nullptr;
  Mesh* mesh = nullptr;

  explicit DeformScene(std::vector<Vector3> vertices, const TypeRegistry* types = nullptr) : engine(types) {
    bar = engine.createObject("Bar");
    mesh = showMesh(*bar, std::move(vertices));
  }

  /// Gives `o` a MeshFilter showing a new mesh with these vertices (UVs from x and y).
  Mesh* showMesh(SceneObject& o, std::vector<Vector3> vertices) {
    Mesh* m = MeshLibrary::of(engine).create("");
    std::vector<Vector2> uv;
    for (const Vector3& v : vertices) uv.emplace_back(v.x, v.y);
    m->setVertices(std::move(vertices));
    m->setUV(uv);
    o.addComponent<MeshFilter>()->sharedMesh = Ref<Mesh>(m);
    return m;
  }

  template <class D>
  D* add() {
    return bar->addComponent<D>();
  }

  const DeformedMesh& read() {
    const DeformedMesh* d = deformedMesh(*bar);
    EXPECT_NE(d, nullptr);
    static const DeformedMesh none;
    return d ? *d : none;
  }
  std::vector<Vector3> vertices() { return read().vertices; }
  uint64_t computations() { return MeshDeformation::of(engine).computations(); }
  /// How many log lines contain `text`.
  int logged(std::string_view text) const {
    int n = 0;
    for (const LogEntry& e : engine.log.recent())
      if (e.text.find(text) != std::string::npos) ++n;
    return n;
  }
};

/// Bit-for-bit equality of two arrays (a NaN equals the same NaN, -0 differs from 0).
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

/// A grid of points over x in [-0.5, 0.5], y in [0, 2], z in [-0.5, 0.5] (3 x 5 x 3).
inline std::vector<Vector3> gridBar() {
  std::vector<Vector3> v;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 3; ++k)
        v.emplace_back(-0.5f + 0.5f * static_cast<float>(i), 0.5f * static_cast<float>(j),
                       -0.5f + 0.5f * static_cast<float>(k));
  return v;
}

}  // namespace swkit::test
