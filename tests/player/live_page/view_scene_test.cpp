// The 3D view's copy of the scene and its batches: a mesh is sent once, then only what changed
// (runs of vertices, a world matrix, a widget), what goes is removed; the camera's matrices are
// the engine's; base64 is RFC 4648's.
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/ui/label.hpp"
#include "player/live_page/view_scene.hpp"

namespace swkit {
namespace {

using live_page::ViewScene;
using Clock = ViewScene::Clock;

std::string base64(std::string_view bytes) {
  live_page::BatchText out;
  live_page::appendBase64(out, bytes.data(), bytes.size());
  return out.str();
}

TEST(ViewScene, Base64IsTheStandardAlphabetWithPadding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base64(in), out) << in;
}

/// A plane of 3 x 3 vertices, a camera and a label, with the view's copy refreshed whole.
struct ViewRig {
  ViewRig() {
    loadScene(engine, builtinCatalog(), Json::parse(R"({
      "screen": { "width": 800, "height": 600 },
      "objects": [
        { "name": "Cam", "tag": "MainCamera", "transform": { "position": [0, 0, -5] },
          "components": [ { "type": "Camera" } ] },
        { "name": "Sheet", "components": [
          { "type": "MeshFilter", "mesh": { "primitive": "Plane", "segments": [2, 2] } } ] },
        { "name": "UI", "components": [ { "type": "UIRoot", "manualHeight": 600 } ], "children": [
          { "name": "Title", "transform": { "position": [0, 100, 0] },
            "components": [ { "type": "UILabel", "text": "Hi" } ] } ] }
      ]})"),
              "view");
    sheet = engine.findPath("Sheet");
  }
  /// The batch a page that has everything gets after the next refresh.
  Json next() {
    engine.step(1.0f / 60);
    view.refresh(Clock::now(), 0, true);
    std::optional<std::string> t = view.changesText();
    view.clearChanges();
    return t ? Json::parse(*t) : Json();
  }
  Engine engine{&builtinCatalog()};
  ViewScene view{engine};
  SceneObject* sheet = nullptr;
};

std::vector<float> floatsOf(const std::string& b64) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (size_t i = 0; i + 3 < b64.size(); i += 4) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v = v << 6 | (b64[i + k] == '=' ? 0 : static_cast<uint32_t>(digits.find(b64[i + k])));
    bytes += static_cast<char>(v >> 16);
    if (b64[i + 2] != '=') bytes += static_cast<char>(v >> 8);
    if (b64[i + 3] != '=') bytes += static_cast<char>(v);
  }
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

TEST(ViewScene, SendsAMeshOnceThenOnlyWhatChanged) {
  ViewRig rig;
  rig.view.refresh(Clock::now(), 0, true);
  const Json full = Json::parse(rig.view.fullText());
  rig.view.clearChanges();
  ASSERT_TRUE(full.value("full", false));
  ASSERT_EQ(full["add"].size(), 1u);
  const Json& add = full["add"][0];
  EXPECT_EQ(add["path"], "Sheet");
  EXPECT_EQ(floatsOf(add["vertices"]).size(), 27u);
  EXPECT_EQ(floatsOf(add["normals"]).size(), 27u);
  // The camera's matrices are the engine's own.
  Camera* cam = Camera::mainCamera(rig.engine);
  ASSERT_NE(cam, nullptr);
  const Matrix4 v = cam->viewMatrix(), p = cam->projectionMatrix();
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(full["camera"]["view"][i].get<float>(), (&v[0][0])[i]);
    EXPECT_FLOAT_EQ(full["camera"]["projection"][i].get<float>(), (&p[0][0])[i]);
  }
  EXPECT_EQ(full["camera"]["object"], "Cam");
  ASSERT_EQ(full["widgets"].size(), 1u);
  EXPECT_EQ(full["widgets"][0]["text"], "Hi");
  EXPECT_FLOAT_EQ(full["widgets"][0]["y"].get<float>(), 400);  // 100 units above the centre

  // Nothing changed: a frame number and nothing else; no mesh travels again.
  Json b = rig.next();
  EXPECT_FALSE(b.contains("add"));
  EXPECT_FALSE(b.contains("runs"));
  EXPECT_FALSE(b.contains("camera"));

  // One vertex moves: one run of one vertex, with its new position.
  Mesh* mesh = rig.sheet->component<MeshFilter>()->mesh();
  std::vector<Vector3> verts = mesh->vertices();
  verts[4].z = 0.5f;
  mesh->setVertices(verts);
  b = rig.next();
  ASSERT_TRUE(b.contains("runs")) << b.dump();
  ASSERT_EQ(b["runs"].size(), 1u);
  EXPECT_EQ(b["runs"][0]["at"], 4);
  EXPECT_EQ(floatsOf(b["runs"][0]["vertices"]), (std::vector<float>{verts[4].x, verts[4].y, 0.5f}));
  EXPECT_FALSE(b.contains("add"));

  // The object moves: its world matrix alone.
  rig.sheet->transform.localPosition = Vector3(1, 2, 3);
  b = rig.next();
  ASSERT_TRUE(b.contains("move"));
  EXPECT_FLOAT_EQ(b["move"][0]["world"][12].get<float>(), 1);
  EXPECT_FLOAT_EQ(b["move"][0]["world"][14].get<float>(), 3);
  EXPECT_FALSE(b.contains("runs"));

  // The label's text changes: that widget alone.
  rig.engine.findPath("UI/Title")->component<UILabel>()->text = "Hello";
  b = rig.next();
  ASSERT_EQ(b["widgets"].size(), 1u);
  EXPECT_EQ(b["widgets"][0]["text"], "Hello");

  // Switched off and destroyed: removed.
  const int id = add["id"];
  rig.sheet->setActive(false);
  b = rig.next();
  EXPECT_EQ(b["remove"], Json::array({id}));
  EXPECT_EQ(rig.view.meshCount(), 0u);
}

TEST(ViewScene, DoesNothingWhileNoFrameRuns) {
  ViewRig rig;
  rig.view.refresh(Clock::now(), 0, true);
  (void)rig.view.fullText();
  rig.view.clearChanges();
  // No frame and no control request: no walk, no batch.
  Mesh* mesh = rig.sheet->component<MeshFilter>()->mesh();
  std::vector<Vector3> verts = mesh->vertices();
  verts[0].z = 1;
  mesh->setVertices(verts);
  rig.view.refresh(Clock::now(), 0, true);
  EXPECT_FALSE(rig.view.changesText().has_value());
  // A control request (a variable set, an event sent) is looked at.
  rig.view.refresh(Clock::now(), 1, true);
  const std::optional<std::string> t = rig.view.changesText();
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(Json::parse(*t).contains("runs"));
}

TEST(ViewScene, FollowsABigSceneASliceAtATime) {
  // 400 meshes and no time to spare: each refresh does at least a slice, and the passes end.
  Engine engine(&builtinCatalog());
  Json objects = Json::array();
  for (int i = 0; i < 400; ++i)
    objects.push_back(Json{{"name", "Q" + std::to_string(i)},
                           {"components", Json::array({Json{{"type", "MeshFilter"}, {"mesh", "Quad"}}})}});
  loadScene(engine, builtinCatalog(), Json{{"objects", objects}}, "view");
  ViewScene view(engine);
  Clock::time_point t = Clock::now();
  int refreshes = 0;
  // The allowance a copy starts with is spent first; after that a share of a microsecond a batch.
  do {
    t += std::chrono::microseconds(1);
    view.refresh(t, 0, false);
    view.clearChanges();
  } while (!view.settled() && ++refreshes < 100000);
  EXPECT_EQ(view.meshCount(), 400u);
  EXPECT_TRUE(view.settled());
}

}  // namespace
}  // namespace swkit
