// The declarations of the camera actions: names, order, category, description and reset defaults.

#include "actions/camera/drag_camera.hpp"
#include "actions/camera/get_camera_based_speed_direction.hpp"
#include "actions/camera/mouse_3d_plane_drag.hpp"
#include "actions/camera/screen_to_3d_plane_point.hpp"
#include "actions/camera/targets_tracking_ortho_camera.hpp"
#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

/// Every declared field of a freshly reset action, as the dump writes it, in declaration order.
template <class A>
Json resetDump() {
  // The action stands alone, outside any scene or engine, so the dump shows what construction and
  // reset() leave behind and nothing that loading a scene would fill in.
  A a;
  a.reset();
  const TypeInfo* t = builtinCatalog().find(A::kTypeName);
  Json j = Json::object();
  // Each descriptor reads its field out of the action whose address it gets, so `t` must describe
  // exactly the class `A`. Walking t->fields in order is what carries the declaration order into
  // the result.
  for (const FieldDesc& f : t->fields) j[f.name] = f.dump(&a);
  return j;
}

// One action's expected declaration. The type name is both the key for the catalog lookup and the
// label of a failure.
struct Declared {
  const char* type;
  const char* description;
  Json defaults;  // field name -> dumped reset value, in declaration order
};

// Compares each action's catalog entry and its dumped reset values with a table written by hand.
// Adding, renaming or reordering a field, or changing its default, needs the same change in the
// table.
TEST(CameraCatalog, DeclarationsAndResetDefaults) {
  // How a field bound to no variable is dumped when it is not written as a plain null. In this
  // table only groundTransform takes this form; the other unset fields are null.
  const Json none{{"var", nullptr}};
  // Fractions carry the f suffix because the comparison is exact: 1.2f widened to double is about
  // 1.20000005, which is not equal to the double 1.2. Whole numbers such as 25 are the same either
  // way. Choices such as mouseButton are written by name.
  const Declared cases[] = {
      {"DragCamera",
       "Drag Camera with mouse or touch.",
       {{"cameraObj", nullptr},
        {"speed", 1.2f},
        {"smoothControl", 25},
        {"touchInput", true},
        {"zoomOnly", false},
        {"key", "None"},
        {"mouseButton", "Left"},
        {"cameraMoving", false},
        {"disable", false},
        {"disableExit", false}}},
      {"TargetsTrackingOrthoCamera",
       "Keeps every target on screen with an orthographic camera. Give the targets all by one tag or in the "
       "array.",
       {{"target", nullptr},
        {"orthoSizeMin", 1.0f},
        {"orthoSizeMax", 100.0f},
        {"boundingBoxPadding", 2.0f},
        {"zoomSpeed", 20.0f},
        {"targets", Json::array()},
        {"useTag", false},
        {"tag", nullptr},
        {"updateTypeSelect", "LateUpdate"},
        {"everyFrame", true}}},
      {"ScreenTo3dPlanePoint",
       "Project a screen point on a 3d plane.",
       {{"camera", nullptr},
        {"groundAsTransform", false},
        {"groundTransform", none},
        {"groundPoint", {0.0f, 1.0f, 0.0f}},
        {"groundNormal", nullptr},
        {"screenPoint", nullptr},
        {"worldPointResult", nullptr},
        {"everyFrame", false}}},
      {"mouse3dPlaneDrag",
       "drag around on a 3d plane.",
       {{"camera", nullptr},
        {"groundPoint", nullptr},
        {"groundNormal", nullptr},
        {"screenPoint", nullptr},
        {"worldPointResult", nullptr},
        {"deltaDragResult", nullptr},
        {"deltaPositionResult", nullptr}}},
      {"GetCameraBasedSpeedDirection",
       "Convert input to worldspace ( based in main camera) and to Speed and Direction",
       {{"horizontalInput", nullptr},
        {"verticalInput", nullptr},
        {"everyFrame", false},
        {"worldSpaceInput", nullptr},
        {"target", nullptr},
        {"speed", nullptr},
        {"direction", nullptr}}},
  };
  // Paired with `cases` by index alone, so both lists must keep the same order and length; the
  // loop below takes its bound from `cases`. A new action needs an entry at the same position in
  // each.
  const Json dumps[] = {resetDump<DragCamera>(), resetDump<TargetsTrackingOrthoCamera>(),
                        resetDump<ScreenTo3dPlanePoint>(), resetDump<mouse3dPlaneDrag>(),
                        resetDump<GetCameraBasedSpeedDirection>()};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Declared& c = cases[i];
    SCOPED_TRACE(c.type);
    const TypeInfo* t = builtinCatalog().find(c.type);
    // Ends the whole test when the type is not registered, since the checks after it read through
    // `t`. Those use EXPECT, so one run reports every mismatch of a type.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->role, TypeRole::Action);
    EXPECT_EQ(t->category, "Camera");
    EXPECT_EQ(t->description, c.description);
    EXPECT_EQ(dumps[i], c.defaults);  // ordered: names, order and values at once
  }
  // "Camera" is the category of the actions above and also the name of a type. This looks up the
  // type, which must be registered as a component and not as an action.
  const TypeInfo* cam = builtinCatalog().find("Camera");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->role, TypeRole::Component);
}

// The designer texts the editor shows, where they are fixed.
TEST(CameraCatalog, DesignerTexts) {
  // One field's expected texts. Section, title and tooltip are compared separately, so a row fixes
  // all three.
  struct Text {
    const char* type;
    const char* field;
    const char* section;
    const char* title;
    const char* tooltip;
  };
  // A selection, not the full set of fields: DragCamera's speed, for example, has no row, so a
  // change to its texts would pass unnoticed here.
  const Text texts[] = {
      {"DragCamera", "cameraObj", "Setup", "Camera", "The main camera (should have a Camera component)."},
      {"DragCamera", "smoothControl", "", "Smoothness",
       "How smooth it should be. Highest number = Higher smoothness."},
      {"DragCamera", "touchInput", "Options", "", "Use touch and not mouse"},
      {"DragCamera", "zoomOnly", "", "Z Axis Only", "Only use Z axis"},
      {"DragCamera", "key", "Mouse Input Options", "", "Use a key. None = Off"},
      {"DragCamera", "disableExit", "", "Disable and Finish Action", ""},
      {"TargetsTrackingOrthoCamera", "orthoSizeMin", "", "Camera Min size.", "The camera size."},
      {"TargetsTrackingOrthoCamera", "useTag", "", "or by Tag", ""},
      {"TargetsTrackingOrthoCamera", "updateTypeSelect", "Camera Update Function", "", ""},
      {"ScreenTo3dPlanePoint", "groundTransform", "", "",
       "The ground transform, Y axis will be the ground normal."},
      {"ScreenTo3dPlanePoint", "worldPointResult", "Result", "", "The resulting world point"},
      {"mouse3dPlaneDrag", "deltaPositionResult", "", "", "The resulting delta movement in world space"},
      {"GetCameraBasedSpeedDirection", "everyFrame", "", "",
       "Repeat every frame. Useful when value is subject to change over time."},
      {"GetCameraBasedSpeedDirection", "worldSpaceInput", "Results", "",
       "The input values as worldspace coordinates"},
  };
  for (const Text& x : texts) {
    // Labels a failure with type and field, such as "DragCamera.key", because several rows share a
    // type.
    SCOPED_TRACE(testing::Message() << x.type << "." << x.field);
    // Looks the field up by its declared name, not by the title shown to the designer: "zoomOnly"
    // finds the field titled "Z Axis Only".
    const FieldDesc* f = builtinCatalog().find(x.type)->field(x.field);
    // A field that is not found stops the test here, before the pointer is used, and the rows
    // after it are then not checked.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->section, x.section);
    EXPECT_EQ(f->title, x.title);
    EXPECT_EQ(f->tooltip, x.tooltip);
  }
}

}  // namespace
}  // namespace swkit::test
