#include "platform/engine/camera.hpp"

#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

Json cameraComponent(Json fields = Json::object()) {
  Json c{{"type", "Camera"}};
  for (auto& [k, v] : fields.items()) c[k] = v;
  return c;
}

struct CameraCase {
  const char* name;
  Json fields;
  Json position;
  Json rotation;
};

const CameraCase kCameras[] = {
    {"perspective looking down", Json::object(), {0, 10, 0}, {90, 0, 0}},
    {"perspective turned", {{"verticalFov", 35}, {"near", 1.5}}, {3, -2, 7}, {20, 130, 10}},
    {"orthographic looking down", {{"orthographic", true}, {"orthographicSize", 4}}, {0, 10, 0}, {90, 0, 0}},
    {"orthographic turned, own aspect",
     {{"orthographic", true}, {"orthographicSize", 7}, {"aspect", 0.5}},
     {1, 2, 3},
     {-15, 40, 5}},
};

// The ray through a screen point starts on the near plane, has unit length, ignores the point's z,
// and passes through the world point that projects to that screen point.
TEST(CameraComponent, RayThroughAScreenPointMeetsTheWorldPointThatProjectsThere) {
  const Vector3 worldPoints[] = {{0, 0, 0}, {2, 0, 1}, {-3, 1.5f, 4}, {0.5f, -2, -1}};
  for (const CameraCase& c : kCameras) {
    SCOPED_TRACE(c.name);
    CameraScene s;
    s.load(Json::array({object("Cam", c.position, Json::array({cameraComponent(c.fields)}), c.rotation)}));
    const Camera& cam = *s.obj("Cam").component<Camera>();
    const Transform& t = s.obj("Cam").transform;
    for (Vector3 w : worldPoints) {
      Vector3 screen = cam.toScreen(w);
      if (screen.z <= cam.nearPlane) continue;  // behind the camera or before the near plane
      Ray r = cam.rayThroughScreen(Vector3(screen.x, screen.y, 0));
      EXPECT_NEAR(glm::length(r.direction), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(r.origin - t.position(), t.forward()), cam.nearPlane, 1e-4f);
      // w lies on the ray
      float along = glm::dot(w - r.origin, r.direction);
      expectNear(r.getPoint(along), w, 1e-3f);
      EXPECT_GT(along, 0);
      Ray rz = cam.rayThroughScreen(Vector3(screen.x, screen.y, 123));
      EXPECT_EQ(rz.origin, r.origin);
      EXPECT_EQ(rz.direction, r.direction);
      // back from viewport with the depth
      expectNear(cam.fromScreen(screen), w, 1e-3f);
    }
  }
}

// The view and projection matrices are what a renderer draws with: OpenGL clip space, near plane
// at z = -1 and far at +1, and the pixel they put a point on is the pixel picking reports for it.
TEST(CameraComponent, MatricesAreOpenGlClipSpaceAndPutPointsOnThePickedPixel) {
  const Vector3 worldPoints[] = {{0, 0, 0}, {2, 0, 1}, {-3, 1.5f, 4}, {0.5f, -2, -1}, {40, -7, 90}};
  for (const CameraCase& c : kCameras) {
    SCOPED_TRACE(c.name);
    CameraScene s;
    s.load(Json::array({object("Cam", c.position, Json::array({cameraComponent(c.fields)}), c.rotation)}));
    const Camera& cam = *s.obj("Cam").component<Camera>();
    const Transform& t = s.obj("Cam").transform;
    const Matrix4 view = cam.viewMatrix(), proj = cam.projectionMatrix();
    // The eye is the camera-space origin, forward is +z, the object's up is +y.
    expectNear(Vector3(view * Vector4(t.position(), 1)), {0, 0, 0}, 1e-5f);
    expectNear(Vector3(view * Vector4(t.forward(), 0)), {0, 0, 1}, 1e-6f);
    expectNear(Vector3(view * Vector4(t.up(), 0)), {0, 1, 0}, 1e-6f);
    // The near and far planes bound clip z.
    for (auto [depth, ndcZ] : {std::pair{cam.nearPlane, -1.0f}, std::pair{cam.farPlane, 1.0f}}) {
      Vector4 clip = proj * Vector4(0, 0, depth, 1);
      EXPECT_NEAR(clip.z / clip.w, ndcZ, 1e-4f);
    }
    for (Vector3 w : worldPoints) {
      Vector4 clip = proj * view * Vector4(w, 1);
      if (clip.w <= 0) continue;
      Vector3 ndc = Vector3(clip) / clip.w;
      Vector3 drawn((ndc.x * 0.5f + 0.5f) * 1080, (ndc.y * 0.5f + 0.5f) * 1920, 0);
      Vector3 picked = cam.toScreen(w);
      EXPECT_NEAR(drawn.x, picked.x, 1e-3f);
      EXPECT_NEAR(drawn.y, picked.y, 1e-3f);
      // and the ray through the drawn pixel passes through the point
      Ray r = cam.rayThroughScreen(drawn);
      expectNear(r.getPoint(glm::dot(w - r.origin, r.direction)), w, 2e-3f);
    }
  }
}

TEST(CameraComponent, ProjectionFigures) {
  CameraScene s;
  s.load(Json::array(
      {object("Down", {0, 10, 0}, Json::array({cameraComponent()}), {90, 0, 0}),
       object("Ortho", {5, 2, -10},
              Json::array({cameraComponent(
                  {{"orthographic", true}, {"orthographicSize", 10}, {"aspect", 16.0 / 9.0}})}))}));
  const Camera& down = *s.obj("Down").component<Camera>();
  const Camera& ortho = *s.obj("Ortho").component<Camera>();

  // Centre of the view: straight down from the near plane.
  Ray r = down.rayThroughScreen({540, 960, 0});
  expectNear(r.origin, {0, 9.7f, 0}, 1e-5f);
  expectNear(r.direction, {0, -1, 0}, 1e-6f);
  // Looking down, the top of the screen is world +z and the right is world +x.
  EXPECT_GT(down.rayThroughScreen({540, 1920, 0}).direction.z, 0);
  EXPECT_GT(down.rayThroughScreen({1080, 960, 0}).direction.x, 0);
  // The top edge of a 60-degree view sits 30 degrees off the axis.
  EXPECT_NEAR(angleBetween(down.rayThroughScreen({540, 1920, 0}).direction, {0, -1, 0}), 30.0f, 1e-3f);

  // Orthographic rays are parallel; origins spread by size x aspect across and size up.
  Ray corner = ortho.rayThroughViewport({1, 1, 0});
  expectNear(corner.direction, {0, 0, 1}, 1e-6f);
  expectNear(corner.origin, {5 + 10 * 16.0f / 9.0f, 12, -10 + 0.3f}, 1e-4f);
  // The box corner (12, 6) seen by that camera: x = 7 / (10 x 16/9) / 2 + 0.5, y = 4 / 10 / 2 + 0.5.
  Vector3 v = ortho.toViewport({12, 6, 0});
  EXPECT_NEAR(v.x, 0.5f + 7.0f / (10.0f * 16.0f / 9.0f) / 2.0f, 1e-5f);
  EXPECT_NEAR(v.y, 0.7f, 1e-5f);
  EXPECT_NEAR(v.z, 10.0f, 1e-5f);

  // Perspective, worked by hand. Looking down (90 about x): camera right = +x, view up = +z,
  // forward = -y. World (2, 0, 1) sits at camera (2, 1, 10); at depth 10 the half height is
  // 10 tan 30 = 5.773503 and the half width 5.773503 x 1080 / 1920 = 3.247595, so the viewport
  // point is (2 / 3.247595 / 2 + 0.5, 1 / 5.773503 / 2 + 0.5) = (0.807920, 0.586603) and the
  // pixel (872.554, 1126.277).
  Vector3 px = down.toScreen({2, 0, 1});
  EXPECT_NEAR(px.x, 872.5538f, 2e-3f);
  EXPECT_NEAR(px.y, 1126.2769f, 2e-3f);
  EXPECT_NEAR(px.z, 10.0f, 1e-5f);
  expectNear(down.toViewport({2, 0, 1}), {0.807920f, 0.586603f, 10}, 1e-5f);
  expectNear(down.fromScreen({872.5538f, 1126.2769f, 10}), {2, 0, 1}, 1e-4f);
  // The top-right pixel: camera direction (3.247595 / 10, 5.773503 / 10, 1), length 1.199501.
  Ray tr = down.rayThroughScreen({1080, 1920, 0});
  expectNear(tr.direction, Vector3(0.3247595f, -1, 0.5773503f) / 1.1995008f, 1e-5f);
  expectNear(tr.origin, Vector3(0, 10, 0) + 0.3f * Vector3(0.3247595f, -1, 0.5773503f), 1e-5f);

  // Turned 90 about y (right = -z, up = +y, forward = +x), 90-degree view, near 0.5, aspect 2.
  // World (11, 4, -1) from (1, 2, 3) is the offset (10, 2, -4), camera (4, 2, 10): half height 10,
  // half width 20, viewport (0.6, 0.6), pixel (600, 300) on a 1000 x 500 screen.
  CameraScene t;
  t.load(
      Json::array({object("Turned", {1, 2, 3},
                          Json::array({cameraComponent({{"verticalFov", 90}, {"near", 0.5}, {"aspect", 2}})}),
                          {0, 90, 0})}),
      1000, 500);
  const Camera& turned = *t.obj("Turned").component<Camera>();
  expectNear(turned.toViewport({11, 4, -1}), {0.6f, 0.6f, 10}, 1e-5f);
  expectNear(turned.toScreen({11, 4, -1}), {600, 300, 10}, 1e-3f);
  expectNear(turned.fromViewport({0.6f, 0.6f, 10}), {11, 4, -1}, 1e-4f);
  // Its ray through (600, 300): camera direction (0.4, 0.2, 1), world (1, 0.2, -0.4) / sqrt 1.2;
  // the origin half a unit along that unnormalised direction.
  Ray side = turned.rayThroughScreen({600, 300, 0});
  expectNear(side.direction, {0.9128709f, 0.1825742f, -0.3651484f}, 1e-5f);
  expectNear(side.origin, {1.5f, 2.1f, 2.8f}, 1e-5f);
  // Orthographic seen from the side: a viewport point maps to size x aspect across, size up.
  Camera& flat = *t.obj("Turned").component<Camera>();
  flat.orthographic = true;
  flat.orthographicSize = 3;
  expectNear(flat.toViewport({11, 4, -1}), {4.0f / 6 / 2 + 0.5f, 2.0f / 3 / 2 + 0.5f, 10}, 1e-5f);
  Ray o = flat.rayThroughViewport({1, 0, 0});
  expectNear(o.direction, {1, 0, 0}, 1e-6f);
  expectNear(o.origin, {1.5f, -1, -3}, 1e-5f);  // (1, 2, 3) + right 6 (-z) + down 3 + near 0.5 (+x)
}

TEST(CameraComponent, AspectFollowsTheScreenUnlessSetAndPixelRectIsTheScreen) {
  CameraScene s;
  s.load(Json::array({object("Cam", {0, 0, 0}, Json::array({cameraComponent()}))}), 1080, 1920);
  Camera& cam = *s.obj("Cam").component<Camera>();
  EXPECT_FLOAT_EQ(cam.aspect(), 1080.0f / 1920.0f);
  EXPECT_EQ(cam.screenRect(), (Rect{0, 0, 1080, 1920}));
  s.engine.screen.width = 1920;
  s.engine.screen.height = 1080;
  EXPECT_FLOAT_EQ(cam.aspect(), 1920.0f / 1080.0f);
  cam.setAspect(2);
  EXPECT_FLOAT_EQ(cam.aspect(), 2);
  cam.resetAspect();
  EXPECT_FLOAT_EQ(cam.aspect(), 1920.0f / 1080.0f);
}

// The main camera is the first enabled camera, in scene order, on an active object tagged "MainCamera".
TEST(CameraComponent, MainCameraIsTheFirstActiveEnabledTaggedCamera) {
  auto tagged = [](std::string name, Json extra = Json::object()) {
    Json o = object(std::move(name), {0, 0, 0}, Json::array({cameraComponent()}));
    o["tag"] = "MainCamera";
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
  };
  Json disabledCam =
      object("Disabled", {0, 0, 0}, Json::array({Json{{"type", "Camera"}, {"enabled", false}}}));
  disabledCam["tag"] = "MainCamera";
  Json parentOff = object("Off");
  parentOff["active"] = false;
  parentOff["children"] = Json::array({tagged("UnderOff")});
  Json parentOn = object("On");
  parentOn["children"] = Json::array({tagged("Child")});

  struct Case {
    const char* name;
    Json objects;
    const char* expected;  // path, or nullptr
  };
  const Case cases[] = {
      {"none at all", Json::array({object("Plain")}), nullptr},
      {"untagged camera", Json::array({object("Cam", {0, 0, 0}, Json::array({cameraComponent()}))}), nullptr},
      {"tag without camera", Json::array({[] {
         Json o = object("Tagged");
         o["tag"] = "MainCamera";
         return o;
       }()}),
       nullptr},
      {"disabled, inactive and inactive parent skipped",
       Json::array({disabledCam, tagged("Inactive", {{"active", false}}), parentOff, tagged("Good"),
                    tagged("Later")}),
       "Good"},
      {"children in scene order", Json::array({parentOn, tagged("After")}), "On/Child"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraScene s;
    s.load(c.objects);
    Camera* m = Camera::mainCamera(s.engine);
    if (!c.expected) {
      EXPECT_EQ(m, nullptr);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->sceneObject().path(), c.expected);
    }
  }
}

// The engine math the camera actions lean on.
TEST(CameraMath, PlaneRaycastAndAngles) {
  Plane p(Vector3(0, 2, 0), Vector3(0, 3, 0));  // normalised; distance from the unit normal
  EXPECT_EQ(p.normal, Vector3(0, 1, 0));
  EXPECT_FLOAT_EQ(p.distance, -3);
  Plane zero(Vector3(0), Vector3(1, 2, 3));
  EXPECT_EQ(zero.normal, Vector3(0));
  EXPECT_FLOAT_EQ(zero.distance, 0);

  struct Case {
    Ray ray;
    bool hit;
    float enter;
  };
  const Case cases[] = {
      {{{0, 10, 0}, {0, -1, 0}}, true, 7},   // in front
      {{{0, 1, 0}, {0, -1, 0}}, false, -2},  // behind the origin: negative distance
      {{{0, 10, 0}, {1, 0, 0}}, false, 0},   // parallel
  };
  for (const Case& c : cases) {
    float enter = 99;
    EXPECT_EQ(raycast(p, c.ray, enter), c.hit);
    EXPECT_FLOAT_EQ(enter, c.enter);
  }
  float enter = 99;
  EXPECT_FALSE(raycast(zero, Ray{{0, 0, 0}, {0, 0, 1}}, enter));
  EXPECT_EQ(enter, 0);

  EXPECT_TRUE(approximately(0.0f, 0.0f));
  EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(approximately(0.0f, 1e-3f));
  EXPECT_FLOAT_EQ(angleBetween({0, 0, 1}, {1, 0, 0}), 90);
  EXPECT_FLOAT_EQ(angleBetween({0, 0, 1}, {0, 0, -5}), 180);
  EXPECT_EQ(angleBetween({0, 0, 0}, {1, 0, 0}), 0);
  expectNear(rotate(quaternionFromEuler({0, 90, 0}), {0, 0, 1}), {1, 0, 0}, 1e-6f);
  expectNear(rotate(quaternionFromEuler({90, 0, 0}), {0, 0, 1}), {0, -1, 0}, 1e-6f);
  EXPECT_FLOAT_EQ(lerp(10.0f, 4.0f, 0.4f), 7.6f);
  EXPECT_FLOAT_EQ(lerp(10.0f, 4.0f, 3.0f), 4.0f);
  EXPECT_FLOAT_EQ(clamp(5.0f, 1.0f, 2.0f), 2.0f);
}

// A look rotation turns +z onto the direction and keeps up as close to up as it can, also when
// the direction is (nearly) along up, where any right-hand side will do.
TEST(CameraMath, LookRotationPointsForwardWithUpNearUp) {
  struct Case {
    Vector3 forward, up;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}},
      {{3, 0, 0}, {0, 1, 0}},
      {{1, 2, -3}, {0, 1, 0}},
      {{0, -1, 0}, {0, 1, 0}},
      {{0, 5, 0}, {0, 1, 0}},
      {{1e-4f, 1, 0}, {0, 1, 0}},
      {{0.002f, -1, 0.001f}, {0, 1, 0}},
      {{1, 0, 0}, {1, 0, 0}},
      {{0, 0, 2}, {0, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.forward.x << " " << c.forward.y << " " << c.forward.z);
    Quaternion q = lookRotation(c.forward, c.up);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    expectNear(q * Vector3(0, 0, 1), glm::normalize(c.forward), 1e-5f);
    Vector3 up = q * Vector3(0, 1, 0);
    EXPECT_NEAR(glm::dot(up, q * Vector3(0, 0, 1)), 0.0f, 1e-5f);
    Vector3 u = glm::normalize(c.up), f = glm::normalize(c.forward);
    Vector3 bestUp = u - glm::dot(u, f) * f;  // up projected off forward
    if (glm::length(bestUp) > 1e-3f) expectNear(up, glm::normalize(bestUp), 1e-4f);
  }
  EXPECT_EQ(lookRotation({0, 0, 0}), identityQuaternion());
}

}  // namespace
}  // namespace swkit::test
