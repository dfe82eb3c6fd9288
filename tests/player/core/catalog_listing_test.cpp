// swplay actions --json: every parameter with its declarations and its default, written as a scene
// file writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/input.hpp"
#include "platform/fsm/catalog.hpp"
#include "player/core/player.hpp"

namespace swkit {
namespace {

TEST(ActionsListing, EveryParameterCarriesItsDefault) {
  Json all = catalogListing(builtinCatalog());
  std::map<std::string, Json> params;  // "Type.param"
  size_t count = 0;
  for (const Json& t : all)
    for (const Json& p : t["parameters"]) {
      ++count;
      EXPECT_TRUE(p.contains("default")) << t["name"] << "." << p["name"];
      params[t["name"].get<std::string>() + "." + p["name"].get<std::string>()] = p;
    }
  EXPECT_GT(count, 500u);
  struct Case {
    const char* param;
    const char* defaultJson;
    bool cleared, output;
  };
  for (const Case& c : {
           Case{"Wait.time", "1", false, false},                            // a constant
           Case{"Wait.finishEvent", "null", false, false},                  // an event naming nothing
           Case{"FloatAdd.floatVariable", R"({"var":null})", false, true},  // none, an output
           Case{"KeyPressed.key", R"("None")", false, false},               // an enumeration
           Case{"DebugLog.everyFrame", "false", false, false},              // a plain member
           Case{"GetCameraBasedSpeedDirection.speed", "null", true, true},  // cleared
           Case{"PlicoBend.angle", "0", false, false},                      // a component field
       }) {
    SCOPED_TRACE(c.param);
    ASSERT_TRUE(params.count(c.param));
    const Json& p = params[c.param];
    EXPECT_EQ(p["default"], Json::parse(c.defaultJson)) << p.dump();
    EXPECT_EQ(p.value("cleared", false), c.cleared) << p.dump();
    EXPECT_EQ(p.value("output", false), c.output) << p.dump();
  }
}

TEST(ActionsListing, AnEnumerationListsItsMembers) {
  std::map<std::string, Json> params;  // "Type.param"
  for (const Json& t : catalogListing(builtinCatalog()))
    for (const Json& p : t["parameters"])
      params[t["name"].get<std::string>() + "." + p["name"].get<std::string>()] = p;
  EXPECT_EQ(params["PlicoActionBend.axis"]["choices"], Json::parse(R"(["X", "Y", "Z"])"));
  EXPECT_EQ(params["DebugLog.logLevel"]["choices"], Json::parse(R"(["Info", "Warning", "Error"])"));
  // Every key by the name scene files give it, the default first.
  const Json& keys = params["KeyPressed.key"]["choices"];
  ASSERT_EQ(keys.size(), static_cast<size_t>(Key::Count));
  EXPECT_EQ(keys[0], "None");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "Space"), keys.end());
  // Other kinds list none.
  for (const char* p : {"FloatAdd.add", "KeyPressed.sendEvent", "PlicoActionBend.targetObject"})
    EXPECT_FALSE(params[p].contains("choices")) << p;
  // The default is one of them.
  for (const auto& [name, p] : params) {
    if (!p.contains("choices")) continue;
    const Json& c = p["choices"];
    EXPECT_TRUE(c.size() >= 2 && std::find(c.begin(), c.end(), p["default"]) != c.end())
        << name << ": " << p.dump();
  }
}

}  // namespace
}  // namespace swkit
