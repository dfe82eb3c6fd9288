/*
 * Checks who sees a change to a mesh. Mesh hands out copies of its arrays and takes back whole
 * ones, while a MeshFilter points at a mesh that others may share until its mesh() is called and
 * gives it a copy of its own. The scene tests then load JSON to see which filters end up with the
 * same Mesh object, and that a bad mesh value stops the load with an error naming the cause.
 * Meshes belong to the engine that made them, so the pointers here last no longer than that engine
 * or scene.
 */
#include <gtest/gtest.h>

#include "platform/engine/mesh.hpp"
#include "tests/components/sample_scene.hpp"

using namespace swkit;
using namespace swkit::test;
using UVs = std::vector<Vector2>;

namespace {
// The vertices go in before the UVs, because setUV refuses an array whose length differs from the
// vertex count. No triangles are set, as these tests look only at vertices and UVs.
Mesh* quadMesh(Engine& e) {
  Mesh* m = e.createAsset<Mesh>();
  m->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  m->setUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  return m;
}
}  // namespace

TEST(Mesh, ReadsAreCopiesAndWritesReplaceTheWholeArray) {
  Engine e;
  Mesh* m = quadMesh(e);
  UVs uv = m->uv();
  uv[0] = {9, 9};
  EXPECT_EQ(m->uv()[0], Vector2(0, 0)) << "editing a read copy leaves the mesh alone";
  EXPECT_TRUE(m->setUV(uv));
  EXPECT_EQ(m->uv()[0], Vector2(9, 9));

  // One UV for four vertices is refused and the four old ones stay. The empty array below is the
  // one exception to the length rule and leaves four zeros.
  EXPECT_FALSE(m->setUV({{1, 1}})) << "one UV per vertex";
  EXPECT_EQ(m->uv().size(), 4u);
  EXPECT_TRUE(m->setUV({}));
  EXPECT_EQ(m->uv(), UVs(4, Vector2(0))) << "an empty array clears the UVs";

  // Setting two vertices cuts the UVs from four to two without a call to setUV.
  m->setVertices({{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(m->uv().size(), 2u) << "the UV array follows the vertex count";
}

TEST(MeshFilter, TheObjectsOwnMeshIsAPrivateCopyMadeOnFirstAccess) {
  Engine e;
  Mesh* shared = quadMesh(e);
  SceneObject* a = e.createObject("A");
  SceneObject* b = e.createObject("B");
  auto* fa = a->addComponent<MeshFilter>();
  auto* fb = b->addComponent<MeshFilter>();
  fa->sharedMesh = shared;
  fb->sharedMesh = shared;

  // The call has a lasting effect: it copies the shared mesh and points this filter's sharedMesh
  // at the copy. That is how a second call finds the same copy, while the other filter keeps the
  // original.
  Mesh* own = fa->mesh();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_EQ(fa->mesh(), own) << "later accesses give the same copy";
  EXPECT_TRUE(fa->sharedMesh.is(own)) << "the copy becomes the object's shared mesh";
  EXPECT_TRUE(fb->sharedMesh.is(shared));
  own->setUV(UVs(4, Vector2(0.5f)));
  EXPECT_EQ(shared->uv()[1], Vector2(1, 0)) << "the original is untouched";

  // Taken while the mesh is alive, since the plain pointer cannot tell that its mesh has been
  // destroyed, while the Ref turns false.
  Ref<Mesh> ownRef(own);
  e.destroyImmediate(a);
  e.step(0.1f);
  EXPECT_FALSE(ownRef) << "the private copy goes with its filter";
}

TEST(MeshFilter, NoSharedMeshGivesNoOwnMesh) {
  Engine e;
  auto* f = e.createObject("A")->addComponent<MeshFilter>();
  EXPECT_EQ(f->mesh(), nullptr);
}

TEST(MeshFilter, SceneFilesShareNamedMeshesAndPrimitives) {
  SampleScene s(R"({"objects":[
      {"name":"A","components":[{"type":"MeshFilter","mesh":"Banner"}]},
      {"name":"B","components":[{"type":"MeshFilter",
        "mesh":{"name":"Banner","vertices":[[0,0,0],[1,0,0]],"uv":[[0,0],[1,0]]}}]},
      {"name":"C","components":[{"type":"MeshFilter","mesh":"Quad"}]},
      {"name":"D","components":[{"type":"MeshFilter","mesh":"Quad"}]},
      {"name":"E","components":[{"type":"MeshFilter","mesh":{"vertices":[[0,0,0]]}}]}]})");
  auto mesh = [&](const char* p) { return s.component<MeshFilter>(p)->sharedMesh.get(); };
  ASSERT_NE(mesh("A"), nullptr);
  // A comes first in the file and refers to Banner by name, while B declares it, so the order of
  // objects must not matter.
  EXPECT_EQ(mesh("A"), mesh("B")) << "a name used before its declaration still resolves";
  EXPECT_EQ(mesh("A")->uv(), (UVs{{0, 0}, {1, 0}}));
  EXPECT_EQ(mesh("C"), mesh("D"));
  EXPECT_EQ(mesh("C")->vertexCount(), 4u);
  EXPECT_EQ(mesh("E")->uv(), UVs{Vector2(0)}) << "UVs default to zero";
}

TEST(MeshFilter, MeshLoadErrorsNameWhatIsWrong) {
  struct Case {
    const char* mesh;
    const char* expected;
  } cases[] = {
      {R"("Nope")", "neither a primitive"},
      {R"({"vertices":[[0,0,0],[1,0,0]],"uv":[[0,0]]})", "one UV per vertex (2), got 1"},
      {R"({"uv":[[0,0]]})", "missing \"vertices\""},
      {R"({"name":"Quad","vertices":[[0,0,0]]})", "is a primitive"},
      {R"({"vertices":[[0,0,0]],"colors":[]})", "unknown key \"colors\""},
      {R"(12)", "a mesh name or"},
  };
  for (const Case& c : cases) {
    // The case is pasted in as raw JSON, so values of the wrong type, such as the number 12, can
    // be tried too.
    std::string json = std::string(R"({"objects":[{"name":"A","components":[{"type":"MeshFilter","mesh":)") +
                       c.mesh + "}]}]}";
    try {
      SampleScene s(json);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure and the loop goes on
      // to the next case.
      ADD_FAILURE() << "loaded: " << c.mesh;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      EXPECT_NE(e.jsonPath.find("/objects/0/components/0/mesh"), std::string::npos) << e.jsonPath;
    }
  }
  // Needs two objects, so it stands apart from the table. Both declarations are identical, which
  // shows that the repeated name alone is refused, whatever the contents.
  try {
    SampleScene s(R"({"objects":[
        {"name":"A","components":[{"type":"MeshFilter","mesh":{"name":"M","vertices":[[0,0,0]]}}]},
        {"name":"B","components":[{"type":"MeshFilter","mesh":{"name":"M","vertices":[[0,0,0]]}}]}]})");
    ADD_FAILURE() << "a mesh name declared twice loaded";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("declared twice"), std::string::npos) << e.what();
  }
}
