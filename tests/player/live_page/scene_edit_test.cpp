// The scene text editor: every edit changes only the bytes of what it edits (the rest of the file
// stays as it was, whatever its formatting), new items are laid out like their siblings, and an
// edit that names nothing, or would leave malformed JSON, changes nothing.
#include <gtest/gtest.h>

#include "player/live_page/scene_edit.hpp"

namespace swkit {
namespace {

using live_page::JsonSpans;
using live_page::SceneText;
using live_page::SceneTextError;

// Tabs, CRLF line ends, a compact object and a pretty one, \u escapes in keys and values, keys in
// no particular order.
const std::string kFixture =
    "{\r\n"
    "\t\"run\": {\"frames\":150},\r\n"
    "\t\"objects\": [\r\n"
    "\t\t{\r\n"
    "\t\t\t\"name\": \"Pip\\u0065\",\r\n"
    "\t\t\t\"components\": [\r\n"
    "\t\t\t\t{ \"type\": \"StateMachine\", \"start\": \"A\",\r\n"
    "\t\t\t\t  \"variables\" : { \"z\" : { \"float\" : 1 } , \"a\" : { \"int\" : 2 } },\r\n"
    "\t\t\t\t  \"states\": [\r\n"
    "\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\"n\\u0061me\": \"A\",\r\n"
    "\t\t\t\t\t\t\"actions\": [],\r\n"
    "\t\t\t\t\t\t\"transitions\": {\"GO\":\"B\"}\r\n"
    "\t\t\t\t\t},\r\n"
    "\t\t\t\t\t{\r\n"
    "\t\t\t\t\t\t\"name\": \"B\",\r\n"
    "\t\t\t\t\t\t\"actions\": [ {\"type\":\"DebugLog\",\"text\":\"caf\\u00e9\"}, {\"type\":\"DebugLog\"} "
    "]\r\n"
    "\t\t\t\t\t}\r\n"
    "\t\t\t\t  ] }\r\n"
    "\t\t\t]\r\n"
    "\t\t}\r\n"
    "\t]\r\n"
    "}\r\n";

// Pointer to the fixture's one state machine; the edits below are addressed from it.
const std::string kMachine = "/objects/0/components/0";

TEST(SceneText, FindsValuesByPointerThroughEscapedKeys) {
  JsonSpans s(kFixture);
  // The file spells this key with an escape for its "a", so it is found only if keys are decoded
  // before they are compared.
  const size_t name = s.find(kMachine + "/states/0/name");
  ASSERT_NE(name, JsonSpans::npos);
  // A node's span runs from begin up to, not including, end, and a string's span takes in its
  // quotes: three bytes here.
  EXPECT_EQ(kFixture.substr(s.node(name).begin, s.node(name).end - s.node(name).begin), "\"A\"");
  EXPECT_EQ(s.find("/objects/0/name"), s.find("/objects/0/n\x61me"));
  // The fixture has one object, so index 1 is past the end. An index with a leading zero and a
  // pointer without its leading slash find nothing either, rather than being read leniently.
  EXPECT_EQ(s.find("/objects/1"), JsonSpans::npos);
  EXPECT_EQ(s.find("/objects/00"), JsonSpans::npos);
  EXPECT_EQ(s.find("objects"), JsonSpans::npos);
  // In order: an unclosed object, a missing value, a trailing comma, a missing comma, an unknown
  // escape, a leading zero, text after the document, and a raw control character in a string.
  for (const char* bad : {"{", "{\"a\":}", "[1,]", "[1 2]", "\"\\x\"", "01", "{\"a\":1} x", "[\"\x01\"]"})
    EXPECT_THROW(JsonSpans{bad}, SceneTextError) << bad;
  // The brackets balance, so this is well-formed JSON; it is refused for its depth of 600.
  EXPECT_THROW(JsonSpans(std::string(600, '[') + std::string(600, ']')), SceneTextError);
}

TEST(SceneText, EachEditChangesOnlyItsSpan) {
  // Each edit, and the one place of the fixture it changes: the text `from` (found once) becomes
  // `to`; every other byte stays.
  struct Case {
    const char* what;
    std::function<void(SceneText&)> edit;
    // `from` may need more context than the edit touches, to be unique: "B" occurs twice in the
    // fixture, but followed by a comma only as the second state's name.
    std::string from, to;
  };
  const std::string s = kMachine + "/states";
  // Spelled as in the fixture, with the escape left as six characters: moving or keeping this
  // action must copy its bytes, not write the é anew.
  const std::string log = "{\"type\":\"DebugLog\",\"text\":\"caf\\u00e9\"}", bare = "{\"type\":\"DebugLog\"}";
  const std::vector<Case> cases{
      {"rename a state", [&](SceneText& t) { t.replace(s + "/1/name", Json("Held")); }, "\"B\",",
       "\"Held\","},
      {"a value whose key has an escape", [&](SceneText& t) { t.replace(s + "/0/name", Json("\xc3\xa9")); },
       "me\": \"A\"", "me\": \"\xc3\xa9\""},
      {"append to a one-line array, spaced as its items",
       [&](SceneText& t) {
         // An array's item has no key, hence the {}. The siblings are compact, so the new item has
         // no inner spaces, and the ", " before it is the gap between them.
         t.insert(s + "/1/actions", SceneText::kEnd, {}, {{"type", "Wait"}, {"time", 1}});
       },
       bare + " ]", bare + ", {\"type\":\"Wait\",\"time\":1} ]"},
      {"insert first into a one-line array",
       [&](SceneText& t) {
         // The space after the opening bracket stays in front of the new first item, and the old
         // first item gets the siblings' ", " before it.
         t.insert(s + "/1/actions", 0, {}, {{"type", "Wait"}});
       },
       "[ " + log, "[ {\"type\":\"Wait\"}, " + log},
      {"remove the first element with its comma", [&](SceneText& t) { t.remove(s + "/1/actions/0"); },
       log + ", " + bare, bare},
      {"remove the last element with its comma", [&](SceneText& t) { t.remove(s + "/1/actions/1"); },
       log + ", " + bare, log},
      {"move an element", [&](SceneText& t) { t.move(s + "/1/actions/1", 0); }, log + ", " + bare,
       bare + ", " + log},
      {"a member into a compact object",
       [&](SceneText& t) { t.insert(s + "/0/transitions", SceneText::kEnd, "BACK", "A"); }, "{\"GO\":\"B\"}",
       "{\"GO\":\"B\",\"BACK\":\"A\"}"},
      {"a variable, spaced as the others",
       [&](SceneText& t) {
         // The variables are written with spaces around both colons and commas, and the new one
         // takes over both habits, inside its own value too.
         t.insert(kMachine + "/variables", SceneText::kEnd, "m", {{"bool", true}});
       },
       "{ \"int\" : 2 } }", "{ \"int\" : 2 } , \"m\" : { \"bool\" : true } }"},
      {"remove the only member", [&](SceneText& t) { t.remove(s + "/0/transitions/GO"); }, "{\"GO\":\"B\"}",
       "{}"},
      {"first element of an empty array in a pretty object, CRLF and tabs",
       [&](SceneText& t) {
         // An empty array has no siblings to copy, so the lines around it decide: "actions" stands
         // at six tabs, the item goes at seven, and the closing bracket returns to six.
         t.insert(s + "/0/actions", SceneText::kEnd, {}, {{"type", "Wait"}, {"time", 1}});
       },
       "\"actions\": [],",
       "\"actions\": [\r\n\t\t\t\t\t\t\t{ \"type\": \"Wait\", \"time\": 1 }\r\n\t\t\t\t\t\t],"},
      {"a pretty state after pretty siblings",
       [&](SceneText& t) {
         // Brace at five tabs and members at six, as in the states before it. The closing
         // bracket's own odd indent, four tabs and two spaces, is kept.
         t.insert(s, SceneText::kEnd, {}, {{"name", "C"}, {"actions", Json::array()}});
       },
       "\t\t\t\t\t}\r\n\t\t\t\t  ]",
       "\t\t\t\t\t},\r\n\t\t\t\t\t{\r\n\t\t\t\t\t\t\"name\": \"C\",\r\n\t\t\t\t\t\t\"actions\": "
       "[]\r\n\t\t\t\t\t}\r\n\t\t\t\t  ]"},
  };
  // Each case starts from a fresh copy of the fixture, so no edit depends on an earlier one.
  for (const Case& c : cases) {
    SceneText t(kFixture);
    c.edit(t);
    const size_t at = kFixture.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    // A second match would leave it open which place the edit should change, so the expected text
    // built below would prove nothing.
    ASSERT_EQ(kFixture.find(c.from, at + 1), std::string::npos) << c.what;
    std::string expected = kFixture;
    expected.replace(at, c.from.size(), c.to);
    EXPECT_EQ(t.text(), expected) << c.what;
    // The expected text is written by hand; this checks that it is JSON at all.
    EXPECT_TRUE(Json::accept(t.text())) << c.what;
  }
}

TEST(SceneText, TwoSpaceIndentAndEmptyContainers) {
  const std::string text = "{\n  \"states\": [],\n  \"vars\": {}\n}\n";
  SceneText t(text);
  // Both are worked out from the text itself; the constructor is given nothing else.
  EXPECT_EQ(t.indentStep(), "  ");
  EXPECT_EQ(t.lineEnd(), "\n");
  // Pretty spreads the state over several lines. The inserts below leave the layout out, and their
  // small objects come out on one line.
  t.insert("/states", SceneText::kEnd, {}, {{"name", "A"}, {"actions", Json::array()}},
           SceneText::Layout::Pretty);
  // Pointers are resolved against the text as edited so far: this array exists only since the
  // insert above.
  t.insert("/states/0/actions", SceneText::kEnd, {}, {{"type", "DebugLog"}});
  t.insert("/vars", SceneText::kEnd, "x", {{"float", 0.5}});
  EXPECT_EQ(t.text(),
            "{\n  \"states\": [\n    {\n      \"name\": \"A\",\n      \"actions\": [\n        { \"type\": "
            "\"DebugLog\" }\n      ]\n    }\n  ],\n  \"vars\": {\n    \"x\": { \"float\": 0.5 }\n  }\n}\n");
  // Removing everything again gives the empty containers back.
  t.remove("/states/0");
  // Removing the last member must take the line breaks and indents around it too, or the braces
  // would not close up to {} again.
  t.remove("/vars/x");
  EXPECT_EQ(t.text(), text);
}

TEST(SceneText, ABadEditChangesNothing) {
  // One text takes all the refused edits, so the single comparison at the end covers each of them.
  SceneText t(kFixture);
  EXPECT_THROW(t.replace("/objects/3/name", Json("x")), SceneTextError);
  EXPECT_THROW(t.remove(""), SceneTextError);
  EXPECT_THROW(t.insert("/objects/0/name", SceneText::kEnd, {}, Json(1)), SceneTextError);
  // The machine already has a variable z, and a second member of the same name is refused, not put
  // in its place.
  EXPECT_THROW(t.insert(kMachine + "/variables", SceneText::kEnd, "z", Json(1)), SceneTextError);
  // insertRaw is given text instead of a Json value, so here the new item itself can be malformed.
  EXPECT_THROW(t.insertRaw(kMachine + "/states", 0, {}, "{ oops"), SceneTextError);
  // The pointer names a value that exists, but it is an object's member and not an array's
  // element.
  EXPECT_THROW(t.move("/run/frames", 0), SceneTextError);
  EXPECT_EQ(t.text(), kFixture);
}

}  // namespace
}  // namespace swkit
