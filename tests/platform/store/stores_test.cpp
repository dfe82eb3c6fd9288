// The hashtable and array-list stores and their scene-file forms.
#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"

namespace swkit {
namespace {

// Covers the table's two sides together: an ordered list of entries, and lookup by a key whose
// kind is part of its identity.
TEST(OrderedHashtable, KeepsInsertionOrder) {
  OrderedHashtable t;
  t.set(std::string("b"), 1);
  t.set(std::string("a"), 2);
  t.set(3, std::string("int key"));
  t.set(std::string("b"), 10);  // replaced where it stands
  // Four sets but three keys, because the second "b" overwrites the first and keeps position 0.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(sameValue(t.entries()[0].first, std::string("b")));
  EXPECT_TRUE(sameValue(t.entries()[0].second, 10));
  EXPECT_TRUE(sameValue(*t.find(DynamicValue(3)), std::string("int key")));
  EXPECT_EQ(t.find(DynamicValue(3.0f)), nullptr) << "keys of another kind differ";
  EXPECT_TRUE(t.remove(std::string("b")));
  EXPECT_FALSE(t.remove(std::string("b")));
  // Before the removal "b" was at position 0 and "a" at 1. Now "a" is at 0, and a lookup still
  // using position 1 would land on the entry with the int key.
  EXPECT_TRUE(sameValue(*t.find(std::string_view("a")), 2)) << "the index follows a removal";
  t.clear();
  EXPECT_TRUE(t.empty());
}

// Scene files fill stores with values of every kind; the dump writes the same forms back.
TEST(Stores, SceneFilesFillEveryKind) {
  // A table can be written as an object, whose keys are all strings, or as an array of key and
  // value pairs, which also allows keys such as an int. JSON has no NaN literal, so that float is
  // written as a string.
  const char* doc = R"({"objects":[{"name":"Target"},{"name":"O","components":[
    {"type":"HashTableStore","referenceName":"inv","hashtable":{
      "s":{"string":"x"},"b":{"bool":true},"f":{"float":1.5},"i":{"int":3},"v2":{"vector2":[1,2]},
      "v3":{"vector3":[1,2,3]},"v4":{"vector4":[1,2,3,4]},"q":{"quaternion":[0,0,0,1]},"r":{"rect":[1,2,3,4]},
      "c":{"color":[1,0,0,1]},"t":{"texture":{"width":2,"height":1,"fill":[0,1,0,1]}},
      "o":{"scenePiece":"Target"},"l":{"int64":9000000000},"d":{"double":0.25},
      "m":{"material":{"color":[1,1,1,1]}},"u":{"unsupported":"Int32[]"},"n":null,"nan":{"float":"NaN"}}},
    {"type":"HashTableStore","hashtable":[[{"int":1},{"string":"one"}],[{"string":"k"},{"scenePiece":"Target"}]]},
    {"type":"ArrayListStore","arrayList":[{"int":1},{"scenePiece":"Target"},null]},
    {"type":"ArrayListStore","arrayList":null}]}]})";
  Engine engine(&builtinCatalog());
  loadScene(engine, builtinCatalog(), parseJson(doc, "s.json"), "s.json");
  SceneObject* o = engine.findPath("O");
  SceneObject* target = engine.findPath("Target");
  auto tables = o->components<HashTableStore>();
  auto lists = o->components<ArrayListStore>();
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(lists.size(), 2u);
  const OrderedHashtable& t = *tables[0]->hashtable;
  EXPECT_EQ(tables[0]->referenceName, "inv");
  // All 18 keys count, including the null value and the unsupported kind, which keep their entries
  // instead of being dropped.
  EXPECT_EQ(t.size(), 18u);
  // The reference resolves to the very object in the scene, not to a copy of it.
  EXPECT_EQ(std::get<Ref<SceneObject>>(*t.find(std::string_view("o"))).get(), target);
  // The texture is 2 by 1, so (1, 0) is its last pixel and shows that the fill covers the full
  // width.
  EXPECT_EQ(std::get<Ref<Texture2D>>(*t.find(std::string_view("t")))->getPixel(1, 0), (Color{0, 1, 0, 1}));
  EXPECT_EQ(std::get<std::int64_t>(*t.find(std::string_view("l"))), 9'000'000'000);
  EXPECT_TRUE(isNone(*t.find(std::string_view("n"))));
  EXPECT_EQ(std::get<Ref<SceneObject>>(*tables[1]->hashtable->find(std::string_view("k"))).get(), target);
  EXPECT_TRUE(sameValue(*tables[1]->hashtable->find(DynamicValue(1)), std::string("one")));
  EXPECT_EQ(std::get<Ref<SceneObject>>((*lists[0]->arrayList)[1]).get(), target);
  // A null list is a list that does not exist, which is different from an empty one. The dump
  // keeps that difference by writing null again.
  EXPECT_FALSE(lists[1]->arrayList.has_value());

  const Json dumped = dumpObject(*o);
  const Json& fields = dumped["components"][0]["fields"];
  EXPECT_EQ(fields["hashtable"]["o"], Json({{"scenePiece", "Target"}}));
  EXPECT_EQ(fields["hashtable"]["nan"], Json({{"float", "NaN"}}));
  EXPECT_EQ(fields["hashtable"]["m"]["material"]["color"], Json::array({1, 1, 1, 1}));
  // The table with an int key is dumped in the pair form, since a JSON object could not hold that
  // key.
  EXPECT_EQ(dumped["components"][1]["fields"]["hashtable"][0],
            Json::array({Json{{"int", 1}}, Json{{"string", "one"}}}));
  EXPECT_TRUE(dumped["components"][3]["fields"]["arrayList"].is_null());

  // The dumped forms load again into equal tables.
  Engine again(&builtinCatalog());
  // Target has to be in the new scene as well, because the dumped tables refer to it by name and
  // an unknown name is a load error.
  Json doc2 = Json::parse(R"({"objects":[{"name":"Target"}]})");
  Json copy{{"name", "O"}, {"components", Json::array()}};
  for (const Json& c : dumped["components"]) {
    Json comp{{"type", c["type"]}};
    // The dump nests the values under "fields", while a scene file expects them beside "type", so
    // they are moved up one level.
    for (auto& [k, v] : c["fields"].items()) comp[k] = v;
    copy["components"].push_back(comp);
  }
  doc2["objects"].push_back(copy);
  loadScene(again, builtinCatalog(), doc2, "again.json");
  auto t2 = again.findPath("O")->components<HashTableStore>();
  EXPECT_EQ(t2[0]->hashtable->size(), t.size());
  // The two engines hold separate texture objects, so the pixels are compared and not the
  // references.
  EXPECT_EQ(std::get<Ref<Texture2D>>(*t2[0]->hashtable->find(std::string_view("t")))->pixels(),
            std::get<Ref<Texture2D>>(*t.find(std::string_view("t")))->pixels());
}

TEST(Stores, LoadErrorsNameThePath) {
  // The path goes as deep as the fault. An unknown kind points at its own key, but two kinds in
  // one value point at the value, since neither is wrong alone. An object used as a key points at
  // pair 0, element 0.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"hashtable":{"a":{"colour":[1,2,3]}}})", "/hashtable/a/colour"},
      {R"({"hashtable":{"a":{"int":1,"float":2}}})", "/hashtable/a"},
      {R"({"hashtable":[[{"scenePiece":"O"},{"int":1}]]})", "/hashtable/0/0"},
      {R"({"hashtable":{"t":{"texture":{"width":0,"height":1}}}})", "/hashtable/t/texture"},
      {R"({"hashtable":{"o":{"scenePiece":"Nobody"}}})", "/hashtable/o/scenePiece"},
  };
  for (const auto& [fields, path] : cases) {
    Json comp = Json::parse(fields);
    comp["type"] = "HashTableStore";
    Json doc{{"objects", Json::array({Json{{"name", "O"}, {"components", Json::array({comp})}}})}};
    // A new engine for each case, so objects left from a failed load cannot affect the next one.
    Engine engine(&builtinCatalog());
    try {
      loadScene(engine, builtinCatalog(), doc, "bad.json");
      ADD_FAILURE() << "loaded: " << fields;
    } catch (const LoadError& e) {
      // Searched as a substring because the full path also names the object and component in front
      // of this part.
      EXPECT_NE(e.jsonPath.find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace swkit
