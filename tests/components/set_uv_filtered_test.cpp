/*
 * Runs the SetUVFiltered action inside a small scene and compares mesh UVs, machine state and log
 * afterwards. uvScene builds objects A and B that normally show one mesh, so a test can tell a
 * write to the shared mesh from one that reaches A alone. The action does its work while the scene
 * is stepped, and uvOf then reads the UVs through an object's mesh filter. The last test uses the
 * bare action and its catalog entry, with no scene.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "components/set_uv_filtered.hpp"
#include "tests/components/sample_scene.hpp"

using namespace swkit;
using namespace swkit::test;
using UVs = std::vector<Vector2>;

namespace {

// Object "A" shows the mesh "Sheet" with `uv`; object "B" shows the same mesh. A's machine runs
// SetUVFiltered with `params` in state "Set", then moves on to "Done" when it finishes.
std::string uvScene(const std::string& uv, const std::string& params, const std::string& aComponents = "") {
  std::string verts;
  size_t n = 0;
  // Counts the UV pairs by their opening brackets, leaving out the outer one at index 0:
  // "[[0,0],[1,1]]" has brackets at 0, 1 and 7, so n is 2. The mesh then gets one vertex per UV.
  for (size_t i = 0; i < uv.size(); ++i)
    if (uv[i] == '[' && i > 0) ++n;
  for (size_t i = 0; i < n; ++i) verts += std::string(i ? "," : "") + "[" + std::to_string(i) + ",0,0]";
  // A non-empty aComponents replaces A's mesh filter, and `uv` then stays out of the scene. No
  // mesh named "Sheet" is defined in that case, so B shows "Quad" instead. The owner is filled in
  // as target unless `params` names a target itself.
  return R"({"objects":[
    {"name":"A","components":[)" +
         (aComponents.empty() ? R"({"type":"MeshFilter","mesh":{"name":"Sheet","vertices":[)" + verts +
                                    R"(],"uv":)" + uv + "}}"
                              : aComponents) +
         R"(,
      {"type":"StateMachine","name":"M","start":"Set","states":[
        {"name":"Set","actions":[{"type":"SetUVFiltered")" +
         (params.find("\"targetObject\"") == std::string::npos ? R"(,"targetObject":"owner")" : "") +
         (params.empty() ? "" : "," + params) + R"(}],"transitions":{"FINISHED":"Done"}},
        {"name":"Done"}]}]},
    {"name":"B","components":[{"type":"MeshFilter","mesh":")" +
         (aComponents.empty() ? "Sheet" : "Quad") + R"("}]}]})";
}

UVs uvOf(SampleScene& s, const char* path) { return s.component<MeshFilter>(path)->sharedMesh->uv(); }

bool sameUV(Vector2 a, Vector2 b) {
  // NaN never equals itself, so a plain == would fail on UVs that hold one. Two NaNs count as
  // equal here.
  auto eq = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return eq(a.x, b.x) && eq(a.y, b.y);
}

}  // namespace

TEST(SetUVFiltered, ReplacesTheUVsThatMatchTheBaseExactly) {
  // The single-axis parameters override one component of the pair, and a component given nowhere
  // counts as 0. For "targetV keeps targetUV's u", target (7,8) with targetV 3 becomes (7,3). A UV
  // has to match the base on both axes: with base (0,0) the UV (1,0) stays, although its v
  // matches.
  struct Case {
    const char* name;
    const char* uv;
    const char* params;
    UVs expected;
  } cases[] = {
      {"base (0,0), only targetU given",
       "[[0,0],[1,0],[1,1],[0,0]]",
       R"("baseUV":[0,0],"targetU":0.5)",
       {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 0}}},
      {"all base none: every UV",
       "[[0,0],[1,0],[1,1]]",
       R"("targetUV":[0.25,0.75])",
       {{0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}}},
      {"exact match only",
       "[[0.1000001,0.2],[0.1,0.2]]",
       R"("baseUV":[0.1,0.2],"targetUV":[1,1])",
       {{0.1000001f, 0.2f}, {1, 1}}},
      {"baseU alone: base v is 0",
       "[[1,0],[1,1],[0,0]]",
       R"("baseU":1,"targetUV":[5,5])",
       {{5, 5}, {1, 1}, {0, 0}}},
      {"baseV overrides baseUV",
       "[[1,0],[1,1]]",
       R"("baseUV":[1,0],"baseV":1,"targetUV":[5,5])",
       {{1, 0}, {5, 5}}},
      {"targetV keeps targetUV's u",
       "[[0,0],[1,1]]",
       R"("baseUV":[1,1],"targetUV":[7,8],"targetV":3)",
       {{0, 0}, {7, 3}}},
      {"a NaN base matches a NaN",
       R"([["NaN",0],[0,0]])",
       R"("baseUV":["NaN",0],"targetUV":[2,2])",
       {{2, 2}, {0, 0}}},
      {"no match changes nothing", "[[0,0]]", R"("baseUV":[3,3],"targetUV":[1,1])", {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleScene s(uvScene(c.uv, c.params));
    // One step covers entering "Set", writing the UVs and following FINISHED, so the state can be
    // checked right away.
    s.step();
    UVs got = uvOf(s, "A");
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(sameUV(got[i], c.expected[i])) << i << ": " << got[i].x << ", " << got[i].y;
    EXPECT_EQ(s.machine("A")->activeStateName(), "Done");
  }
}

TEST(SetUVFiltered, SharedMeshChangesEverySharerOwnMeshOnlyTheTarget) {
  SampleScene shared(uvScene("[[0,0],[1,1]]", R"("affectSharedMesh":true,"targetUV":[0.5,0.5])"));
  shared.step();
  EXPECT_EQ(uvOf(shared, "A"), UVs(2, Vector2(0.5f)));
  EXPECT_EQ(uvOf(shared, "B"), UVs(2, Vector2(0.5f)));
  // Equal UV values alone could come from two meshes with the same content, so the mesh identity
  // is compared as well. In the second half the identities must differ, because A no longer shows
  // the mesh that B does.
  EXPECT_TRUE(shared.component<MeshFilter>("A")->sharedMesh == shared.component<MeshFilter>("B")->sharedMesh);

  SampleScene own(uvScene("[[0,0],[1,1]]", R"("affectSharedMesh":false,"targetUV":[0.5,0.5])"));
  own.step();
  EXPECT_EQ(uvOf(own, "A"), UVs(2, Vector2(0.5f)));
  EXPECT_EQ(uvOf(own, "B"), (UVs{{0, 0}, {1, 1}}));
  EXPECT_FALSE(own.component<MeshFilter>("A")->sharedMesh == own.component<MeshFilter>("B")->sharedMesh);
}

TEST(SetUVFiltered, MissingTargetFilterOrMesh) {
  // `error` says whether "Missing Mesh!" must be in the log. It separates the quiet exits from the
  // reported one, since the machine reaches "Done" in all three cases.
  struct Case {
    const char* name;
    std::string scene;
    bool error;
  } cases[] = {
      {"target none: finishes silently", uvScene("[[0,0]]", R"("targetObject":{"var":null})"), false},
      {"target without a mesh filter: finishes silently",
       uvScene("[[0,0]]", R"("targetUV":[1,1])", R"({"type":"SubSphere"})"), false},
      {"filter without a mesh: error, finish",
       uvScene("[[0,0]]", R"("targetUV":[1,1])", R"({"type":"MeshFilter"})"), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleScene s(c.scene);
    s.step();
    EXPECT_EQ(s.machine("A")->activeStateName(), "Done");
    EXPECT_EQ(s.logged("Missing Mesh!"), c.error);
  }
}

TEST(SetUVFiltered, EveryFrameStartsFromTheMeshsCurrentUVs) {
  for (bool everyFrame : {false, true}) {
    SCOPED_TRACE(everyFrame ? "every frame" : "once");
    SampleScene s(uvScene("[[0,0],[1,1]]",
                          std::string(R"("affectSharedMesh":true,"baseUV":[0,0],"targetUV":[0.5,0.5],)") +
                              R"("everyFrame":)" + (everyFrame ? "true" : "false")));
    s.step();
    // The mesh is taken from B, but with affectSharedMesh on it is the same one the action writes
    // through A. The pointer stays good for the second step because the action keeps that mesh in
    // place.
    Mesh* m = s.component<MeshFilter>("B")->sharedMesh.get();
    EXPECT_EQ(m->uv(), (UVs{{0.5f, 0.5f}, {1, 1}}));
    // The vertices swap roles: vertex 0 already holds the target value, and vertex 1 goes from
    // (1,1) to the base (0,0). An action that remembered its matches from the first frame would
    // look at vertex 0 again and miss vertex 1.
    m->setUV({{0.5f, 0.5f}, {0, 0}});  // something else puts a base value back
    s.step();
    EXPECT_EQ(m->uv()[1], everyFrame ? Vector2(0.5f) : Vector2(0))
        << "only an active every-frame action sees it";
    EXPECT_EQ(s.machine("A")->activeStateName(), everyFrame ? "Set" : "Done");
  }
}

TEST(SetUVFiltered, MeshDestroyedDuringAnEveryFrameActivationStopsTheWrites) {
  SampleScene s(uvScene("[[0,0]]", R"("targetUV":[1,1],"everyFrame":true)"));
  s.step();
  MeshFilter* f = s.component<MeshFilter>("A");
  // The filter goes away while the action is still active. The two further steps must run without
  // it, and the machine stays in "Set" because an every-frame action does not finish by itself.
  s.engine.destroyImmediate(f);
  s.step(2);
  EXPECT_EQ(s.machine("A")->activeStateName(), "Set");
}

TEST(SetUVFiltered, ResetDefaultsAndDeclarationOrder) {
  SetUVFiltered a;
  a.reset();
  // reset() leaves three kinds of slot that the action treats differently. A base that is none on
  // all its slots matches every UV, as the table test above shows, so a changed default here would
  // change which UVs a fresh action touches.
  EXPECT_EQ(a.targetObject.mode, OwnerDefault::Mode::Cleared);
  EXPECT_EQ(a.affectSharedMesh.state(), SlotState::Constant);
  EXPECT_FALSE(a.affectSharedMesh.value());
  for (SlotState st :
       {a.baseUV.state(), a.baseU.state(), a.baseV.state(), a.targetU.state(), a.targetV.state()})
    EXPECT_EQ(st, SlotState::None);
  EXPECT_EQ(a.targetUV.state(), SlotState::Cleared) << "cleared, not none";
  EXPECT_FALSE(a.everyFrame);

  const TypeInfo* t = builtinCatalog().find("SetUVFiltered");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->category, "Meshes");
  std::vector<std::string> names;
  // The names are collected in catalog order and compared as a list, so moving a field fails the
  // test just as renaming one does.
  for (const FieldDesc& f : t->fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"targetObject", "affectSharedMesh", "baseUV", "baseU", "baseV",
                                             "targetUV", "targetU", "targetV", "everyFrame"}));
  EXPECT_EQ(t->fields[0].mustCarry, "MeshFilter");
  EXPECT_TRUE(t->fields[0].required);
}
