/*
 * Builds the scene document for the soak run, together with a list of its machines and the state
 * each is expected to be in. Small helpers assemble the JSON of actions, states, machines and
 * objects, and one builder per kind combines them into an object with its machine. buildSoakScene
 * places the main camera and the UI root first, then the periodic machines and the movers, and
 * fills what remains of the configured machine count with every-frame kinds in fixed proportions.
 * Objects refer to one another by name or by a path such as "Touch8/Cam", so object names must
 * stay unique. soakPackBytes makes the content pack whose asset names the pack machines ask for.
 */
#include "tools/soak/soak_scene.hpp"

#include <cctype>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/engine/content_pack.hpp"

namespace swkit::soak {

namespace {

// ---- scene-file pieces -------------------------------------------------------------------------

Json var(const char* name) { return Json{{"var", name}}; }

// The parameters lie flat beside "type" in the action, so a parameter that is itself called "type"
// would replace the action's type.
Json act(const char* type, Json params = Json::object()) {
  Json a{{"type", type}};
  for (auto& [k, v] : params.items()) a[k] = v;
  return a;
}

// Transitions map an event name to the name of the next state. Without any, the key is left out,
// and no event leads the machine out of that state.
Json state(const char* name, Json actions, Json transitions = Json::object()) {
  Json s{{"name", name}, {"actions", std::move(actions)}};
  if (!transitions.empty()) s["transitions"] = std::move(transitions);
  return s;
}

// `start` and every transition target must be the name of one of `states`, and each var() used in
// the actions needs an entry in `variables`.
Json machine(const char* start, Json variables, Json states) {
  return Json{{"type", "StateMachine"},
              {"name", "Soak"},
              {"start", start},
              {"variables", std::move(variables)},
              {"states", std::move(states)}};
}

// A null position writes no transform at all, and an empty child list writes no "children" key.
// Positions of children are given relative to small local layouts, while top-level objects mostly
// take theirs from spot().
Json object(const std::string& name, Json components, Json children = Json::array(),
            Json position = nullptr) {
  Json o{{"name", name}};
  if (!position.is_null()) o["transform"] = Json{{"position", std::move(position)}};
  o["components"] = std::move(components);
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

/// A spot on a grid, so objects do not all sit at the origin.
Json spot(int i) { return Json::array({(i % 100) * 3, 0, (i / 100) * 3}); }

// ---- every-frame kinds -------------------------------------------------------------------------

// The deformer members in catalog order, with the deformer each one drives.
struct Member {
  // Points into the catalog, so the catalog must outlive the list of members.
  const TypeInfo* type;
  std::string deformer;
};

// Picks the members by what the catalog says rather than from a list kept here: actions with one
// of the two name prefixes whose "targetObject" field names a component the target must carry.
// That component name becomes the deformer that deformMachineObject puts on the object. Members
// without such a requirement are left out.
std::vector<Member> deformerMembers(const Catalog& catalog) {
  std::vector<Member> out;
  for (const auto& t : catalog.all()) {
    if (t->role != TypeRole::Action) continue;
    if (!t->name.starts_with("PlicoAction") && !t->name.starts_with("Plicoware")) continue;
    const FieldDesc* target = t->field("targetObject");
    if (!target || target->mustCarry.empty()) continue;
    out.push_back({t.get(), target->mustCarry});
  }
  // deformMachineObject takes its index modulo the size of this list, so an empty list would mean
  // a division by zero there.
  if (out.empty()) throw std::runtime_error("the catalog has no deformer members");
  return out;
}

// Morph channel names longer than a short-string buffer, so a copied name would allocate.
constexpr const char* kSmile = "SmileWithBothEyesClosed";
// Both names are 23 characters long, one more than the short-string buffer of libc++ holds and
// well above the 15 of libstdc++.
constexpr const char* kBlink = "BlinkWithBothEyesClosed";

// A deformer member with every slot bound to one of the machine's variables, targets and warp
// objects on the object's child "Field", every frame.
Json memberAction(const Member& m, const std::string& field) {
  // Goes through the field descriptions, so a member added to the catalog is bound without a
  // change here. Fields of a kind not listed below are not written.
  Json a{{"type", m.type->name}, {"everyFrame", true}};
  for (const FieldDesc& f : m.type->fields) {
    // "everyFrame" is already true and must not be rebound to a variable. Were "targetObject" a
    // scene-object field and not skipped, the loop would aim the action at the child "Field",
    // which carries a PlicoBendWarp and not the member's deformer.
    if (f.hidden || f.name == "targetObject" || f.name == "everyFrame") continue;
    const std::string& k = f.kind;
    if (k == "FloatVar")
      a[f.name] = var("f");
    else if (k == "IntVar")
      a[f.name] = var("i");
    else if (k == "BoolVar")
      a[f.name] = var("b");
    else if (k == "Vector2Var")
      a[f.name] = var("v2");
    else if (k == "Vector3Var")
      a[f.name] = var("v3");
    else if (k == "SceneObjectVar")
      a[f.name] = field;
  }
  // The morph members take lists, matched by position, which replace whatever the loop bound to
  // these fields. Variable i starts at 1, so the indices are 0 and 1, the two channels that
  // deformMachineObject gives to PlicoMorph; channel 0 follows f and channel 1 stays at 10.
  if (m.type->name == "PlicowareSetMorphPercentByIndex") {
    a["index"] = Json::array({0, var("i")});
    a["percent"] = Json::array({var("f"), 10});
  } else if (m.type->name == "PlicowareSetMorphPercentByName") {
    a["name"] = Json::array({kSmile, kBlink});
    a["percent"] = Json::array({var("f"), 10});
  }
  return a;
}

// Gives the machine six neighbouring members of the list. Successive slices continue where the
// last one stopped and wrap at the end: with 20 members, slice 3 takes numbers 18, 19, 0, 1, 2 and
// 3. Enough deform machines therefore cover every member.
Json deformMachineObject(const std::string& name, int slice, const std::vector<Member>& members, int i) {
  constexpr int kPerMachine = 6;
  Json comps = Json::array();
  // Listed first so that f has moved on before the members read it; with a constant f the
  // deformers would be handed the same numbers in every frame.
  Json actions = Json::array({act(
      "FloatAdd", {{"floatVariable", var("f")}, {"add", 5}, {"everyFrame", true}, {"perSecond", true}})});
  // Several members may drive the same deformer type. The set lets each type onto the object once,
  // while every member still gets its own action.
  std::set<std::string> carried;
  const std::string field = name + "/Field";
  for (int k = 0; k < kPerMachine; ++k) {
    const Member& m = members[static_cast<size_t>(slice * kPerMachine + k) % members.size()];
    if (carried.insert(m.deformer).second) {
      Json c{{"type", m.deformer}};
      // The channels must exist under the same names, and in the same order, as memberAction uses
      // them by name and by index.
      if (m.deformer == "PlicoMorph")
        c["chanBank"] = Json::array({Json{{"name", kSmile}}, Json{{"name", kBlink}}});
      comps.push_back(std::move(c));
    }
    actions.push_back(memberAction(m, field));
  }
  // One variable for each kind that memberAction binds; the names here and the names there must
  // agree.
  Json vars{{"f", {{"float", 1}}},
            {"i", {{"int", 1}}},
            {"b", {{"bool", true}}},
            {"v2", {{"vector2", {1, 2}}}},
            {"v3", {{"vector3", {1, 2, 3}}}}};
  comps.push_back(machine("Run", vars, Json::array({state("Run", actions)})));
  // The child's name completes the path in `field`, which the scene-object slots of the actions
  // point to.
  Json children = Json::array({object(
      "Field", Json::array({Json{{"type", "PlicoBendWarp"}, {"Width", 2}, {"Height", 4}, {"Length", 2}}}))});
  return object(name, comps, children, spot(i));
}

// DragCamera on the object's own camera with the mouse, and the pointer projected onto the plane
// z = 0 through that camera.
Json dragMachineObject(const std::string& name, int i) {
  Json vars{
      {"moving", {{"bool", false}}}, {"p", {{"vector3", {0, 0, 0}}}}, {"hit", {{"vector3", {0, 0, 0}}}}};
  // The pointer is stored into p before ScreenTo3dPlanePoint reads p, so the projection works on
  // the position of the same frame.
  Json actions = Json::array({
      act("DragCamera", {{"cameraObj", name}, {"touchInput", false}, {"cameraMoving", var("moving")}}),
      act("StorePointerPosition", {{"storeResult", var("p")}, {"everyFrame", true}}),
      act("ScreenTo3dPlanePoint", {{"camera", name},
                                   {"groundPoint", {0, 0, 0}},
                                   {"groundNormal", {0, 0, 1}},
                                   {"screenPoint", var("p")},
                                   {"worldPointResult", var("hit")},
                                   {"everyFrame", true}}),
  });
  Json comps =
      Json::array({Json{{"type", "Camera"}}, machine("Run", vars, Json::array({state("Run", actions)}))});
  // The grid puts objects 0 to 99 at z = 0, inside the very plane the pointer is projected onto. A
  // fixed z of -10 keeps the camera off that plane; x still comes from the grid, so number 250
  // stands at x = 150.
  Json pos = spot(i);
  pos[2] = -10;
  return object(name, comps, Json::array(), pos);
}

// An orthographic camera framing two objects in the late pass while one finger drags the
// second (which carries a spare camera for DragCamera to move). All three are children of the
// machine's object, which stays put.
Json touchMachineObject(const std::string& name, int i) {
  // DragCamera gets no "touchInput" here, unlike in dragMachineObject, which turns it off to use
  // the mouse. Object B is both a tracked target and the thing dragged, so the framing has to
  // change as the finger moves.
  Json actions = Json::array({
      act("TargetsTrackingOrthoCamera",
          {{"target", name + "/Cam"}, {"targets", {name + "/A", name + "/B"}}, {"everyFrame", true}}),
      act("DragCamera", {{"cameraObj", name + "/B"}, {"speed", 2}}),
  });
  // Cam stands 10 units back from A and B, which share the plane z = 0 of the parent. The child
  // names must match the paths used in the actions above.
  Json children = Json::array({
      object("Cam", Json::array({Json{{"type", "Camera"}, {"orthographic", true}, {"orthographicSize", 6}}}),
             Json::array(), Json::array({0, 0, -10})),
      object("A", Json::array(), Json::array(), Json::array({0, 0, 0})),
      object("B", Json::array({Json{{"type", "Camera"}}}), Json::array(), Json::array({4, 2, 0})),
  });
  return object(name, Json::array({machine("Run", Json::object(), Json::array({state("Run", actions)}))}),
                children, spot(i));
}

// Hover projects the pointer onto the ground through the main camera; a press grabs, and the
// drag along the plane is reported until Space (pressed as the button is let go) drops it.
Json planeMachineObject(const std::string& name, int i) {
  // Each result has a variable of its own, so the hover point is not overwritten by the drag's
  // results.
  Json vars{{"p", {{"vector3", {0, 0, 0}}}},
            {"hover", {{"vector3", {0, 0, 0}}}},
            {"world", {{"vector3", {0, 0, 0}}}},
            {"drag", {{"vector3", {0, 0, 0}}}},
            {"delta", {{"vector3", {0, 0, 0}}}}};
  Json hover = Json::array({
      act("StorePointerPosition", {{"storeResult", var("p")}, {"everyFrame", true}}),
      act("ScreenTo3dPlanePoint", {{"groundPoint", {0, 0, 0}},
                                   {"groundNormal", {0, 1, 0}},
                                   {"screenPoint", var("p")},
                                   {"worldPointResult", var("hover")},
                                   {"everyFrame", true}}),
      act("MouseButtonPressed", {{"button", 0}, {"sendEvent", "GRAB"}}),
  });
  // The pointer is stored again in this state because mouse3dPlaneDrag reads p, and the action
  // that fills p while hovering belongs to the other state.
  Json dragging = Json::array({
      act("StorePointerPosition", {{"storeResult", var("p")}, {"everyFrame", true}}),
      act("mouse3dPlaneDrag", {{"groundPoint", {0, 0, 0}},
                               {"groundNormal", {0, 1, 0}},
                               {"screenPoint", var("p")},
                               {"worldPointResult", var("world")},
                               {"deltaDragResult", var("drag")},
                               {"deltaPositionResult", var("delta")}}),
      act("KeyPressed", {{"key", "Space"}, {"sendEvent", "DROP"}}),
  });
  // The machine swings between its two states with the input, so either can be the current one
  // when the run ends. buildSoakScene therefore gives no single expected state for it.
  Json states = Json::array(
      {state("Hover", hover, {{"GRAB", "Dragging"}}), state("Dragging", dragging, {{"DROP", "Hover"}})});
  return object(name, Json::array({machine("Hover", vars, states)}), Json::array(), spot(i));
}

// A stick that turns slowly, read in the main camera's frame.
Json stickMachineObject(const std::string& name, int i) {
  // The two inputs grow at different rates, so their ratio, and with it the direction, keeps
  // changing. After 2.5 seconds h has gone from 0.5 to 1.25 and v from -0.5 to 0.
  Json vars{{"h", {{"float", 0.5}}},
            {"v", {{"float", -0.5}}},
            {"ws", {{"vector3", {0, 0, 0}}}},
            {"speed", {{"float", 0}}},
            {"dir", {{"float", 0}}}};
  Json actions = Json::array({
      act("FloatAdd", {{"floatVariable", var("h")}, {"add", 0.3}, {"everyFrame", true}, {"perSecond", true}}),
      act("FloatAdd", {{"floatVariable", var("v")}, {"add", 0.2}, {"everyFrame", true}, {"perSecond", true}}),
      act("GetCameraBasedSpeedDirection", {{"horizontalInput", var("h")},
                                           {"verticalInput", var("v")},
                                           {"everyFrame", true},
                                           {"worldSpaceInput", var("ws")},
                                           {"speed", var("speed")},
                                           {"direction", var("dir")}}),
  });
  return object(name, Json::array({machine("Run", vars, Json::array({state("Run", actions)}))}),
                Json::array(), spot(i));
}

// Every widget member with everyFrame on widgets of the machine's own object and two children,
// with the scroll-bar listener waiting beside them (the fades are obsolete: they only log an
// error).
Json widgetMachineObject(const std::string& name, int i) {
  // The same paths name the two children built at the end; renaming a child means changing it here
  // too.
  const std::string bar = name + "/Bar", caption = name + "/Caption";
  Json vars{
      {"c", {{"color", {1, 0, 0, 1}}}}, {"f", {{"float", 0}}},    {"g", {{"float", 0}}},
      {"t", {{"string", ""}}},          {"on", {{"bool", true}}}, {"word", {{"string", "nothing like it"}}}};
  // The state has no transitions, so a "CHANGED" event from the scroll-bar listener leaves the
  // machine in "Run", the state it is expected to be in.
  Json actions = Json::array({
      act("FloatAdd",
          {{"floatVariable", var("f")}, {"add", 0.01}, {"everyFrame", true}, {"perSecond", true}}),
      act("VellumSetWidgetColor", {{"VellumWidget", "owner"}, {"color", var("c")}, {"everyFrame", true}}),
      act("VellumSetWidgetColorMulti",
          {{"VellumWidgets", {name, bar}}, {"color", var("c")}, {"everyFrame", true}}),
      act("VellumSetActive", {{"VellumObject", bar}, {"active", var("on")}, {"everyFrame", true}}),
      act("VellumSetActiveMulti", {{"VellumObjects", {caption}}, {"active", true}, {"everyFrame", true}}),
      act("VellumSetButtonEnabled",
          {{"VellumButtonToUpdate", "owner"}, {"enabled", true}, {"everyFrame", true}}),
      act("VellumSetSliderValue",
          {{"VellumSlider", "owner"}, {"value", var("f")}, {"saveValue", var("g")}, {"everyFrame", true}}),
      act("VellumGetSliderValue", {{"VellumSlider", "owner"}, {"saveValue", var("g")}, {"everyFrame", true}}),
      act("VellumScrollbarGetValue",
          {{"VellumScrollbar", bar}, {"storeValue", var("g")}, {"everyFrame", true}}),
      act("VellumGetInputText", {{"VellumLabel", "owner"}, {"storeValue", var("t")}, {"everyFrame", true}}),
      act("VellumUpdateLabelText",
          {{"VellumLabel", caption}, {"newValue", var("word")}, {"everyFrame", true}}),
      act("VellumSliderValueToPercentLabel",
          {{"VellumSlider", "owner"}, {"VellumLabel", name}, {"storeValue", var("g")}, {"everyFrame", true}}),
      act("VellumScrollbarChangeListener", {{"VellumScrollbar", bar}, {"ChangeEvent", "CHANGED"}}),
  });
  // Slider, label and both buttons sit together on the machine's object because the actions
  // address them as "owner" or by the object's own name.
  Json comps =
      Json::array({Json{{"type", "UISlider"}, {"value", 0.3}}, Json{{"type", "UILabel"}, {"text", "typed"}},
                   Json{{"type", "UIButton"}}, Json{{"type", "UIImageButton"}},
                   machine("Run", vars, Json::array({state("Run", actions)}))});
  // The bar has a sprite beside its scroll bar because VellumSetWidgetColorMulti colours it as
  // well. Caption needs the label that VellumUpdateLabelText writes to.
  Json children =
      Json::array({object("Bar", Json::array({Json{{"type", "UIScrollBar"}}, Json{{"type", "UISprite"}}})),
                   object("Caption", Json::array({Json{{"type", "UILabel"}}}))});
  return object(name, comps, children, spot(i));
}

// The two text actions every frame: a colour by name onto a sprite, and a text matched against a
// list (no candidate matches; the no-match event has no transition).
Json textMachineObject(const std::string& name, int i) {
  Json vars{{"name", {{"string", "Grey"}}},
            {"c", {{"color", {0, 0, 0, 1}}}},
            {"word", {{"string", "nothing like it"}}}};
  // The colour is looked up before VellumSetWidgetColor reads c. CompareTos and CompareEvents
  // belong together by position, so the two lists must keep the same length.
  Json actions = Json::array({
      act("ColorFromString", {{"ColorString", var("name")},
                              {"color", var("c")},
                              {"DefaultColor", {0, 0, 0, 1}},
                              {"everyFrame", true}}),
      act("StringCompareMulti", {{"StringVariable", var("word")},
                                 {"CompareTos", {"a", "b", "Nothing Like"}},
                                 {"CompareEvents", {"A", "B", "C"}},
                                 {"NoMatchEvent", "NONE"},
                                 {"everyFrame", true}}),
      act("VellumSetWidgetColor", {{"VellumWidget", "owner"}, {"color", var("c")}, {"everyFrame", true}}),
  });
  return object(
      name,
      Json::array({Json{{"type", "UISprite"}}, machine("Run", vars, Json::array({state("Run", actions)}))}),
      Json::array(), spot(i));
}

// The sample behaviours: Scroll slides two bends, a child orbits with SubSphere; the machine
// twists the object every frame.
Json sampleMachineObject(const std::string& name, int i) {
  Json actions = Json::array({
      act("FloatAdd", {{"floatVariable", var("a")}, {"add", 20}, {"everyFrame", true}, {"perSecond", true}}),
      act("PlicoActionTwist", {{"angle", var("a")}, {"everyFrame", true}}),
  });
  // Two PlicoBend components are present because Scroll slides a pair of them, and PlicoTwist is
  // there for the PlicoActionTwist of the machine.
  Json comps =
      Json::array({Json{{"type", "PlicoBend"}, {"angle", 30}}, Json{{"type", "PlicoBend"}, {"angle", -30}},
                   Json{{"type", "Scroll"}, {"pos", 1.5}, {"gap", 0.5}, {"wpos", {i % 100, 0, 0}}},
                   Json{{"type", "PlicoTwist"}},
                   machine("Run", Json{{"a", {{"float", 0}}}}, Json::array({state("Run", actions)}))});
  Json children = Json::array({object("Moon", Json::array({Json{{"type", "SubSphere"}, {"speed", 2}}}),
                                      Json::array(), Json::array({0, 0, 3}))});
  return object(name, comps, children, spot(i));
}

// SetUVFiltered every frame on the object's own copy of a small mesh.
Json uvMachineObject(const std::string& name, int i) {
  // Named after its object, so every one of these machines has a mesh of its own, with one UV pair
  // for each of the four vertices.
  Json mesh{{"name", name + "Mesh"},
            {"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
            {"uv", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}};
  // u changes from frame to frame, so the action has new coordinates to write each time. Its
  // UV-array copy is the one allocation a quiet frame is expected to make, which is why
  // buildSoakScene counts these machines.
  Json actions = Json::array({
      act("FloatAdd",
          {{"floatVariable", var("u")}, {"add", 0.25}, {"everyFrame", true}, {"perSecond", true}}),
      act("SetUVFiltered", {{"targetObject", "owner"},
                            {"affectSharedMesh", false},
                            {"targetU", var("u")},
                            {"targetV", 0.25},
                            {"everyFrame", true}}),
  });
  return object(
      name,
      Json::array({Json{{"type", "MeshFilter"}, {"mesh", mesh}},
                   machine("Run", Json{{"u", {{"float", 0}}}}, Json::array({state("Run", actions)}))}),
      Json::array(), spot(i));
}

// ---- periodic kinds ----------------------------------------------------------------------------
// Each rests in "Idle" (a Wait), does its round, adds one to "rounds" and goes back to "Idle".

Json roundsVar() { return Json{{"float", 0}}; }
// Has no "everyFrame", so it adds once for each entry into its state. It sits in the last working
// state of a round, or at the end of the only one, and the machine must declare "rounds".
Json countRound() { return act("FloatAdd", {{"floatVariable", var("rounds")}, {"add", 1}}); }
// The state must be called "Idle", because the run tells quiet frames from work frames by that
// name. It leads to "Work", so a machine that uses it needs a state of that name, even an empty
// one.
Json rest(float seconds) {
  return state("Idle", Json::array({act("Wait", {{"time", seconds}})}), {{"FINISHED", "Work"}});
}

// One entry for each of eight value types, with a negative number, fractions, spaces and
// parentheses among them, so saving and loading pass through varied text. The hash machines and
// the web machines both start from it.
Json sampleTable() {
  return Json{{"name", {{"string", "Ada (the first)"}}},
              {"alive", {{"bool", true}}},
              {"speed", {{"float", 0.1}}},
              {"coins", {{"int", -12}}},
              {"spawn", {{"vector3", {1, 2.5, -3}}}},
              {"facing", {{"quaternion", {0, 0.7071068, 0, 0.7071068}}}},
              {"tint", {{"color", {1, 0.5, 0.25, 1}}}},
              {"area", {{"rect", {10, 20, 300, 400}}}}};
}

// What differs between the hashtable and the array-list machines.
struct StoreKind {
  const char* prefix;    // of the save file and the tag: "hash", "list"
  const char* store;     // component type
  const char* contents;  // its content field
  const char* save;      // save action
  const char* load;      // load action
  const char* saved;     // reference name of the saved store
  const char* restored;  // reference name of the store loaded into
};

// A store to a save file and back into a second store of the same kind.
Json storeMachineObject(const StoreKind& k, Json contents, const std::string& name, int n,
                        float restSeconds) {
  // Prefix and number keep machines out of each other's files: number 2 uses soak_hash_2.txt with
  // tag hash2, or soak_list_2.txt with tag list2.
  const std::string file = fmt::format("soak_{}_{}.txt", k.prefix, n), tag = fmt::format("{}{}", k.prefix, n);
  // Saving and loading are separate states, so the load begins only after the save state has
  // finished. The round is counted with the load.
  Json states = Json::array({
      rest(restSeconds),
      state("Work",
            Json::array({act(k.save, {{"reference", k.saved}, {"uniqueTag", tag}, {"saveFile", file}})}),
            {{"FINISHED", "Load"}}),
      state("Load",
            Json::array({act(k.load, {{"reference", k.restored}, {"uniqueTag", tag}, {"saveFile", file}}),
                         countRound()}),
            {{"FINISHED", "Idle"}}),
  });
  // Must come before `contents` is moved into the first store below, since its type decides
  // whether the second store starts as an empty array or an empty object.
  Json empty = contents.is_array() ? Json::array() : Json::object();
  return object(
      name,
      Json::array({Json{{"type", k.store}, {"referenceName", k.saved}, {k.contents, std::move(contents)}},
                   Json{{"type", k.store}, {"referenceName", k.restored}, {k.contents, std::move(empty)}},
                   machine("Idle", Json{{"rounds", roundsVar()}}, states)}));
}

// The values follow the order of StoreKind's fields; most are plain text, so the compiler would
// not notice two of them swapped.
constexpr StoreKind kHashKind{
    "hash", "HashTableStore", "hashtable", "HashTableStashSave", "HashTableStashLoad", "items", "restored"};
constexpr StoreKind kListKind{
    "list", "ArrayListStore", "arrayList", "ArrayListStashSave", "ArrayListStashLoad", "path", "pathCopy"};

// Every element names its own type, as list elements may differ in type. It must stay an array,
// because storeMachineObject uses that to choose the empty value of the second store.
Json sampleList() {
  return Json::array({Json{{"int", 3}}, Json{{"string", "a"}}, Json{{"bool", false}},
                      Json{{"vector2", {0.5, -1}}}, Json{{"color", {0.1, 0.2, 0.3, 1}}}});
}

// Typed preferences: the round count, a text and a vector stored, then read back.
Json prefsMachineObject(const std::string& name, int n, float restSeconds) {
  // The number in the prefix keeps the copies apart in the shared preferences: copy 0 uses
  // soak0.rounds, copy 1 soak1.rounds.
  const std::string p = "soak" + std::to_string(n) + ".";
  // The same key list serves both actions, and the value lists match it by position, so a change
  // to one of the three lists needs the same change in the others.
  Json keys = Json::array({p + "rounds", p + "name", p + "spot"});
  // The count comes last, so a round stores the number of rounds before it. In the first one 0 is
  // stored, "got" goes from -1 to 0, and only then does "rounds" become 1.
  Json states = Json::array({
      rest(restSeconds),
      state("Work",
            Json::array({act("UserPrefxSetValue", {{"keys", keys},
                                                   {"values",
                                                    {Json{{"type", "float"}, {"var", "rounds"}},
                                                     Json{{"type", "string"}, {"value", "soak"}},
                                                     Json{{"type", "vector3"}, {"value", {1, 2, 3}}}}}}),
                         act("UserPrefsxGetValue", {{"keys", keys},
                                                    {"values",
                                                     {Json{{"type", "float"}, {"var", "got"}},
                                                      Json{{"type", "string"}, {"var", "gotName"}},
                                                      Json{{"type", "vector3"}, {"var", "gotSpot"}}}}}),
                         countRound()}),
            {{"FINISHED", "Idle"}}),
  });
  // "got" starts at -1, a value no round stores, so a preference that was read can be told from
  // the starting value.
  Json vars{{"rounds", roundsVar()},
            {"got", {{"float", -1}}},
            {"gotName", {{"string", ""}}},
            {"gotSpot", {{"vector3", {0, 0, 0}}}}};
  return object(name, Json::array({machine("Idle", vars, states)}));
}

// A hashtable uploaded to the web endpoint and downloaded again into a second store; a
// transfer error leads to "Failed", where the machine stays.
Json webMachineObject(const std::string& name, int n, float restSeconds, const std::string& url) {
  const std::string file = "soak_web_" + std::to_string(n) + ".txt", tag = "web" + std::to_string(n);
  // Settings shared by upload and download: the same tag, file and address, so the download asks
  // for what the upload sent, and the same error event and error variables.
  Json common{{"uniqueTag", tag},   {"saveFile", file},           {"urlToPHPFile", url},
              {"isError", "ERROR"}, {"errorMessage", var("msg")}, {"errorCode", var("code")}};
  Json up = act("HashTableStashUpload", common);
  up["reference"] = "items";
  up["isUploaded"] = "UPLOADED";
  Json down = act("HashTableStashDownload", common);
  down["reference"] = "restored";
  down["isDownloaded"] = "DOWNLOADED";
  // The downloaded copy gets a file name of its own, apart from the save file named in `common`.
  down["localFile"] = "soak_web_copy_" + std::to_string(n) + ".txt";
  // Both transfers report by event, so the machine waits in "Work" and "Download" until one
  // arrives. "Count" is reached only through "DOWNLOADED", so a counted round stands for one
  // upload and one download. "Failed" has no way out, which leaves the error visible at the end of
  // the run.
  Json states = Json::array({
      rest(restSeconds),
      state("Work", Json::array({up}), {{"UPLOADED", "Download"}, {"ERROR", "Failed"}}),
      state("Download", Json::array({down}), {{"DOWNLOADED", "Count"}, {"ERROR", "Failed"}}),
      state("Count", Json::array({countRound()}), {{"FINISHED", "Idle"}}),
      state("Failed", Json::array()),
  });
  Json vars{{"rounds", roundsVar()}, {"msg", {{"string", ""}}}, {"code", {{"string", ""}}}};
  return object(
      name,
      Json::array(
          {Json{{"type", "HashTableStore"}, {"referenceName", "items"}, {"hashtable", sampleTable()}},
           Json{{"type", "HashTableStore"}, {"referenceName", "restored"}, {"hashtable", Json::object()}},
           machine("Idle", vars, states)}));
}

// A content pack loaded through the object's own manager, then unloaded. The file pack beside
// the scene is loaded as a list of two assets ("Lamp" and the main asset) and served by the
// cache folder every round after the first; over HTTP one asset is loaded and each round asks
// for the next version, so every round downloads and stores a new copy.
Json packMachineObject(const std::string& name, const std::string& url, bool overHttp, int firstVersion,
                       float restSeconds, bool compressedUnload) {
  Json load = overHttp ? act("LoadAssetBundle", {{"BundleManager", name},
                                                 {"BundleURL", url},
                                                 {"AssetName", "Lamp"},
                                                 {"VersionNumber", var("version")}})
                       : act("LoadAssetBundleList", {{"BundleManager", name},
                                                     {"BundleURL", url},
                                                     {"VersionNumber", var("version")},
                                                     {"AssetNames", {"Lamp", ""}}});
  // Uses the same address and version as the load. The version changes only in "Work", so "Load"
  // and "Unload" of one round name the same pack.
  Json unload = act(compressedUnload ? "UnloadAssetBundleCompressedContents" : "UnloadAssetBundle",
                    {{"BundleManager", name}, {"BundleURL", url}, {"VersionNumber", var("version")}});
  Json work = Json::array();
  // Runs before the load, so a machine that starts at version 1 asks for 2 in its first round and
  // 3 in the next. For the file pack "Work" stays empty and the version fixed; the state is still
  // needed because rest() leads there.
  if (overHttp) work.push_back(act("FloatAdd", {{"floatVariable", var("version")}, {"add", 1}}));
  Json states = Json::array({
      rest(restSeconds),
      state("Work", work, {{"FINISHED", "Load"}}),
      state("Load", Json::array({load}), {{"FINISHED", "Unload"}}),
      state("Unload", Json::array({unload, countRound()}), {{"FINISHED", "Idle"}}),
  });
  Json vars{{"rounds", roundsVar()}, {"version", {{"float", firstVersion}}}};
  return object(name, Json::array({Json{{"type", "ManagerAssetBundle"}}, machine("Idle", vars, states)}));
}

// A button whose notifications the forwarder turns into events: pressed, the sprite changes;
// let go, it changes back and the round counts.
Json buttonMachineObject(const std::string& name) {
  // "Idle" has no Wait here: the press and release notifications set the pace, and restSeconds
  // plays no part. The long event names must match exactly what the forwarder sends, and the
  // forwarder finds the machine through "targetFSM", the object's own name.
  Json states = Json::array({
      state("Idle", Json::array(), {{"VELLUM / ON PRESS - PRESSED", "Pressed"}}),
      state("Pressed",
            Json::array(
                {act("VellumSetSprite", {{"VellumSprite", "owner"}, {"NewSpriteName", "button_down"}})}),
            {{"VELLUM / ON PRESS - RELEASED", "Released"}}),
      state("Released",
            Json::array({act("VellumSetSprite", {{"VellumSprite", "owner"}, {"NewSpriteName", "button_up"}}),
                         countRound()}),
            {{"FINISHED", "Idle"}}),
  });
  return object(
      name, Json::array({Json{{"type", "UIButton"}}, Json{{"type", "UISprite"}, {"spriteName", "button_up"}},
                         Json{{"type", "VellumEventForwarder"}, {"targetFSM", name}},
                         machine("Idle", Json{{"rounds", roundsVar()}}, states)}));
}

// ---- kinds and their share ---------------------------------------------------------------------

enum class EveryFrameKind { Deform, Drag, Touch, Plane, Stick, Widget, Text, Sample, Uv };

struct Share {
  EveryFrameKind kind;
  const char* name;
  int weight;  // machines of this kind in each run of kShareTotal machines
};

// shareFor walks this table in order. The weights add up to 19, so in each run of 19 machines
// numbers 0 to 5 are deform, 6 and 7 drag, 8 touch, 9 and 10 plane, and so on to 18, which is uv.
constexpr Share kShares[] = {
    {EveryFrameKind::Deform, "deform", 6}, {EveryFrameKind::Drag, "drag", 2},
    {EveryFrameKind::Touch, "touch", 1},   {EveryFrameKind::Plane, "plane", 2},
    {EveryFrameKind::Stick, "stick", 1},   {EveryFrameKind::Widget, "widget", 3},
    {EveryFrameKind::Text, "text", 1},     {EveryFrameKind::Sample, "sample", 2},
    {EveryFrameKind::Uv, "uv", 1},
};

// Computed from the table, so a changed weight also moves the length of a run and the minimum that
// buildSoakScene demands.
constexpr int shareTotal() {
  int n = 0;
  for (const Share& s : kShares) n += s.weight;
  return n;
}

// Takes off the weights one by one until the slot falls within a share. For k = 27 the slot is 8;
// less 6 for deform and 2 for drag it is 0, which is below 1, so the kind is touch. k must not be
// negative.
const Share& shareFor(int k) {
  int slot = k % shareTotal();
  for (const Share& s : kShares) {
    if (slot < s.weight) return s;
    slot -= s.weight;
  }
  // The slot is smaller than the sum of the weights, so the loop has returned by now; this only
  // gives the function a value on every path.
  return kShares[0];
}

// Turns a kind into the start of an object name: "pack-file" becomes "PackFile". Each dash is
// dropped and the letter after it raised.
std::string capitalised(std::string s) {
  std::string out;
  bool up = true;
  for (char c : s) {
    if (c == '-') {
      up = true;
      continue;
    }
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, and plain char may be signed.
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out;
}

}  // namespace

// Packs two assets with "Crate" as the main one. packMachineObject asks for "Lamp" by name, so
// that name must stay. The crate carries a machine that logs a line, so instances of it bring a
// machine of their own into the scene and take it away again.
std::string soakPackBytes() {
  Json crate = Json::parse(R"({ "name": "Crate", "tag": "Prop", "transform": { "position": [0, 0.5, 0] },
    "components": [ { "type": "StateMachine", "name": "Announce", "start": "Hello",
      "states": [ { "name": "Hello", "actions": [ { "type": "DebugLog", "text": "a crate from the pack" } ] } ] } ] })");
  Json lamp = Json::parse(R"({ "name": "Lamp", "tag": "Prop", "transform": { "position": [2, 0, 0] },
    "children": [ { "name": "Bulb", "transform": { "position": [0, 1.5, 0] } } ] })");
  return writeContentPack({{"Crate", crate}, {"Lamp", lamp}}, "Crate");
}

// Throws std::invalid_argument when the configured machine count leaves too little room for the
// every-frame kinds, and std::runtime_error when the catalog has no deformer members. The catalog
// is only read during the call.
SoakScene buildSoakScene(const SoakConfig& config, const Catalog& catalog, const SoakEndpoints& endpoints) {
  SoakScene s;
  Json objects = Json::array();
  // The main camera first: the actions that look it up every frame find it at once.
  Json main = object("Main Camera", Json::array({Json{{"type", "Camera"}}}));
  // object() has no parameter for a tag, so it is added afterwards.
  main["tag"] = "MainCamera";
  // Ten units up and turned 90 degrees about x, the camera looks down on the ground plane y = 0,
  // where the plane machines project the pointer.
  main["transform"] = Json{{"position", {0, 10, 0}}, {"rotation", {90, 0, 0}}};
  objects.push_back(std::move(main));
  // The screen-fit UI root works on every frame beside the machines.
  objects.push_back(
      object("UI Root", Json::array({Json{{"type", "UIRootAdjustment"}, {"targetHeight", 720}}})));

  // Keeps the machine list, the counts by kind and the scene objects in step, so every machine has
  // to go through here. The name is copied out before the object is moved, and `kind` is used
  // twice and therefore not moved. An empty `st` is passed for a machine without one fixed state.
  auto add = [&](Json obj, std::string kind, bool periodic, std::string st) {
    s.machines.push_back({obj["name"].get<std::string>(), kind, periodic, std::move(st)});
    ++s.countByKind[kind];
    objects.push_back(std::move(obj));
  };

  // Periodic machines.
  const float r = config.restSeconds;
  auto periodicName = [&](const char* kind, int n) { return capitalised(kind) + std::to_string(n); };
  // One copy means four machines, or seven with the network: three copies with it take 21 of
  // config.machines.
  for (int n = 0; n < config.periodicCopies; ++n) {
    add(storeMachineObject(kHashKind, sampleTable(), periodicName("hash", n), n, r), "hash", true, "Idle");
    add(storeMachineObject(kListKind, sampleList(), periodicName("list", n), n, r), "list", true, "Idle");
    add(prefsMachineObject(periodicName("prefs", n), n, r), "prefs", true, "Idle");
    add(buttonMachineObject(periodicName("button", n)), "button", true, "Idle");
    // Skips the three kinds that need the endpoints, so without the network the addresses are not
    // used.
    if (!config.network) continue;
    add(webMachineObject(periodicName("web", n), n, r, endpoints.webUrl), "web", true, "Idle");
    // Both unload kinds run: the file pack machines of odd number and the HTTP ones of even
    // number free only the packs' data, the others the packs with their assets.
    add(packMachineObject(periodicName("pack-file", n), "file://" + endpoints.packFile, false, 1, r,
                          config.compressedUnload || n % 2 == 1),
        "pack-file", true, "Idle");
    // All HTTP machines share one address, so their versions start far apart: number 0 counts up
    // from 1 and number 1 from 1000001. Each would need a million rounds to reach the other's
    // range.
    add(packMachineObject(periodicName("pack-http", n), endpoints.packUrl, true, 1 + n * 1000000, r,
                          config.compressedUnload || n % 2 == 0),
        "pack-http", true, "Idle");
  }
  // The movers are plain objects and not counted in config.machines. They line up at negative x,
  // -10, -13, -16 and so on, away from the grid, whose x runs from 0 to 297.
  for (int n = 0; n < config.movers; ++n)
    objects.push_back(object("Mover" + std::to_string(n), Json::array({Json{{"type", "MoveTargetDemo"}}}),
                             Json::array(), Json::array({-10 - 3 * n, 0, 0})));

  // Every-frame machines fill the rest.
  const std::vector<Member> members = deformerMembers(catalog);
  // Negative when the periodic machines alone exceed the configured count; the check below catches
  // that too.
  const int everyFrame = config.machines - static_cast<int>(s.machines.size());
  // One full run of shares is the least that contains every kind, as uv comes only in its last
  // place. With 21 periodic machines the minimum is 21 + 19 = 40.
  if (everyFrame < shareTotal())
    throw std::invalid_argument("at least " + std::to_string(s.machines.size() + shareTotal()) +
                                " machines are needed for one of each kind");
  // Counts deform machines only. With k as the slice, the numbers would jump from 5 to 19 between
  // runs and leave gaps in the member list; this way the machine at k = 19 gets slice 6.
  int deformSlice = 0;
  for (int k = 0; k < everyFrame; ++k) {
    const Share& share = shareFor(k);
    // k is different for every machine, so names such as Deform0 and Deform19 are unique, and so
    // are the child paths built from them.
    const std::string name = capitalised(share.name) + std::to_string(k);
    switch (share.kind) {
      case EveryFrameKind::Deform:
        add(deformMachineObject(name, deformSlice++, members, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Drag:
        add(dragMachineObject(name, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Touch:
        add(touchMachineObject(name, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Plane:
        // The expected state stays empty because this machine moves between "Hover" and
        // "Dragging".
        add(planeMachineObject(name, k), share.name, false, "");
        break;
      case EveryFrameKind::Stick:
        add(stickMachineObject(name, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Widget:
        add(widgetMachineObject(name, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Text:
        add(textMachineObject(name, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Sample:
        add(sampleMachineObject(name, k), share.name, false, "Run");
        break;
      case EveryFrameKind::Uv:
        add(uvMachineObject(name, k), share.name, false, "Run");
        // Each of these machines adds one UV-array copy to what a quiet frame should allocate.
        ++s.uvCopiesPerFrame;
        break;
    }
  }
  // Moves the object list out, so add() must not be called after this point.
  s.doc = Json{{"screen", {{"width", 1080}, {"height", 1920}}}, {"objects", std::move(objects)}};
  return s;
}

}  // namespace swkit::soak
