// The every-frame paths of the deformer and morph actions allocate nothing once running.

#include "actions/deformer/modifiers.hpp"
#include "actions/deformer/morph.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit::test {
namespace {

/// A binding of every slot kind to a variable of that kind; other parameters keep their defaults.
Json bindingFor(const std::string& kind, const std::string& param) {
  // Kinds missing from this table give a null Json, which the caller takes as "leave this
  // parameter at its default".
  static const std::map<std::string, std::string> byKind = {
      {"FloatVar", "f"},    {"IntVar", "i"},    {"BoolVar", "b"},         {"Vector2Var", "v2"},
      {"Vector3Var", "v3"}, {"StringVar", "s"}, {"SceneObjectVar", "obj"}};
  // Left unbound, because the caller has already named the target object and a binding would
  // overwrite it.
  if (param == "targetObject") return nullptr;
  auto it = byKind.find(kind);
  return it == byKind.end() ? Json() : Json{{"var", it->second}};
}

// "s" starts with a 23-character name, the same length as the other channel name, so later
// assignments fit its storage.
Json variables() {
  return {{"f", {{"float", 1}}},
          {"i", {{"int", 1}}},
          {"b", {{"bool", true}}},
          {"v2", {{"vector2", {1, 2}}}},
          {"v3", {{"vector3", {1, 2, 3}}}},
          {"s", {{"string", "SmileWithBothEyesClosed"}}},
          {"obj", {{"sceneObject", nullptr}}}};
}

TEST(DeformerAllocations, ThousandBendActionsForAThousandFrames) {
  Json objects = Json::array();
  Json actions = Json::array();
  for (int i = 0; i < 10; ++i)
    objects.push_back(object("Bend" + std::to_string(i), Json::array({{{"type", "PlicoBend"}}})));
  // One hundred actions share each bend, and all of them read the same variables, so a single set
  // reaches every action.
  for (int i = 0; i < 1000; ++i) {
    actions.push_back({{"type", "PlicoActionBend"},
                       {"targetObject", "Bend" + std::to_string(i % 10)},
                       {"angle", {{"var", "f"}}},
                       {"direction", {{"var", "f"}}},
                       {"doRegion", {{"var", "b"}}},
                       {"from", {{"var", "f"}}},
                       {"to", {{"var", "f"}}},
                       {"offset", {{"var", "v3"}}},
                       {"gizmoPos", {{"var", "v3"}}},
                       {"gizmoRot", {{"var", "v3"}}},
                       {"gizmoScale", {{"var", "v3"}}},
                       {"everyFrame", true}});
  }
  objects.push_back(object(
      "Brain", Json::array({machine(variables(), Json::array({{{"name", "S"}, {"actions", actions}}}))})));
  DeformerScene s(Json{{"objects", objects}});
  // The first frame enters the state and may allocate, so it runs before any counting.
  s.step();

  size_t allocations = 0;
  for (int f = 2; f <= 1000; ++f) {
    s.set("f", static_cast<float>(f));
    s.set("v3", Vector3(static_cast<float>(f)));
    // Opened after the variables are set, so only the step itself is measured.
    AllocationWindow w;
    s.step();
    allocations += w.count();
  }
  EXPECT_EQ(allocations, 0u);
  // Shows the zero was not reached by doing nothing: the last frame's value, 1000, arrived at the
  // bend.
  EXPECT_EQ(s.component<PlicoBend>("Bend3").angle, 1000);
  EXPECT_TRUE(s.lines.empty());
}

TEST(DeformerAllocations, EveryMemberAndBothMorphActionsForAThousandFrames) {
  const Catalog& cat = builtinCatalog();
  Json all = Json::array({{{"type", "PlicoMorph"},
                           {"chanBank", Json::array({{{"name", "SmileWithBothEyesClosed"}},
                                                     {{"name", "BlinkWithBothEyesClosed"}}})}}});
  Json actions = Json::array();
  for (const auto& t : cat.all()) {
    if (t->role != TypeRole::Action) continue;
    bool member = t->name.starts_with("PlicoAction") || t->name.starts_with("Plicoware");
    if (!member) continue;
    const std::string& deformer = t->field("targetObject")->mustCarry;
    // The morph is already in the list with its two channels, so it must not be added again.
    if (deformer != "PlicoMorph") all.push_back({{"type", deformer}});
    for (int copy = 0; copy < 20; ++copy) {
      Json a{{"type", t->name}, {"targetObject", "Deformed"}, {"everyFrame", true}};
      for (const FieldDesc& f : t->fields) {
        if (f.hidden) continue;
        // Array kinds lose their "[]" to find the element's binding, which is then used twice
        // below, giving two entries for the two channels.
        Json b = bindingFor(f.kind.ends_with("[]") ? f.kind.substr(0, f.kind.size() - 2) : f.kind, f.name);
        if (b.is_null()) continue;
        a[f.name] = f.kind.ends_with("[]") ? Json::array({b, b}) : b;
      }
      // One fixed index and one variable index. "i" cycles through 0, 1 and 2 with two channels in
      // the bank, so it also reaches the channel count, and that must log nothing.
      if (t->name == "PlicowareSetMorphPercentByIndex") a["index"] = Json::array({0, {{"var", "i"}}});
      actions.push_back(std::move(a));
    }
  }
  // 54 action types with 20 copies each make 1080. The count stops the test from passing on an
  // empty selection, and must be updated whenever a matching action is added or removed.
  ASSERT_EQ(actions.size(), 54u * 20u);
  Json objects =
      Json::array({object("Deformed", all), object("Warp1", Json::array({{{"type", "PlicoBendWarp"}}})),
                   object("Warp2", Json::array({{{"type", "PlicoBendWarp"}}}))});
  objects.push_back(object(
      "Brain", Json::array({machine(variables(), Json::array({{{"name", "S"}, {"actions", actions}}}))})));
  DeformerScene s(Json{{"objects", objects}});
  s.step();

  // Names longer than a short-string buffer, so a copied name would show as an allocation.
  const std::string names[2] = {"SmileWithBothEyesClosed", "BlinkWithBothEyesClosed"};
  size_t allocations = 0;
  for (int f = 2; f <= 1000; ++f) {
    float x = static_cast<float>(f);
    s.set("f", x);
    s.set("i", f % 3);
    s.set("b", f % 2 == 0);
    s.set("v2", Vector2(x, -x));
    s.set("v3", Vector3(x, 1, -x));
    s.variable("s").raw().s.assign(names[f % 2]);  // fits the string's capacity: no allocation
    // The text was written through raw() instead of set(), so the change is announced separately.
    s.variable("s").changed();
    // The warp binding re-binds every frame: the target alternates between two warps.
    s.set("obj", Ref<SceneObject>(&s.object(f % 2 ? "Warp1" : "Warp2")));
    AllocationWindow w;
    s.step();
    allocations += w.count();
  }
  // Summed over 999 frames, so a single allocation in any one of them fails the test.
  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(s.lines.empty()) << s.lines.front().text;
  EXPECT_EQ(s.component<PlicoBend>("Deformed").angle, 1000);
  // On frame 1000 the name is names[0], the first channel, and the fixed index 0 points there too,
  // so both routes must leave 1000 in it.
  EXPECT_EQ(s.component<PlicoMorph>("Deformed").chanBank[0].Percent, 1000);
}

}  // namespace
}  // namespace swkit::test
