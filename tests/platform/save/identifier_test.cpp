/*
 * Checks how identifiers of the form name?tag=... and web addresses with query keys are split into
 * parts and joined again. Parsing and making must agree, so a part containing a separator is
 * refused in both directions, since it would split differently when read back. refusal runs a step
 * that must fail and hands back its message, which the web tests also search for traces of the
 * password.
 */
#include "platform/save/identifier.hpp"

#include "platform/save/save_error.hpp"

#include <gtest/gtest.h>

namespace swkit::save {
namespace {

// A wrong error kind is recorded but the message is still returned. If the step succeeds, the
// failure is recorded here and the result is empty, so a caller that only checks what the message
// lacks still fails.
std::string refusal(const std::function<void()>& step) {
  try {
    step();
  } catch (const SaveError& error) {
    EXPECT_EQ(error.kind(), SaveErrorKind::BadIdentifier);
    return error.what();
  }
  ADD_FAILURE() << "accepted";
  return {};
}

TEST(FileIdentifier, SplitsNameAndTag) {
  FileIdentifier id = parseFileIdentifier("defaultKB2File.txt?tag=Player/Inventory/hashTable/items");
  EXPECT_EQ(id.name, "defaultKB2File.txt");
  EXPECT_EQ(id.tag, "Player/Inventory/hashTable/items");

  // An empty tag and no tag are different results: "?tag=" gives a tag that is present and empty,
  // while a bare name gives none.
  id = parseFileIdentifier("save.txt?tag=");
  EXPECT_EQ(id.tag, "");
  id = parseFileIdentifier("save.txt");
  EXPECT_EQ(id.name, "save.txt");
  EXPECT_FALSE(id.tag.has_value());

  EXPECT_EQ(makeFileIdentifier("save.txt", "O/M/hashTable/"), "save.txt?tag=O/M/hashTable/");
  EXPECT_EQ(parseFileIdentifier(makeFileIdentifier("a b.txt", "ü t")).tag, "ü t");
}

TEST(FileIdentifier, RefusesPartsThatWouldSplitDifferently) {
  const std::string_view refused[] = {
      "?tag=t",            // no name
      "save.txt?tag=a?b",  // "?" in the tag
      "save.txt?tag=a&b",  // "&" in the tag
      "save.txt?tag=a=b",  // "=" in the tag
      "sa=ve.txt?tag=t",   // "=" in the name
      "sa&ve.txt",         // "&" in the name
      "save.txt?other=t",  // not a tag query
      "save.txt?",         // empty query
  };
  for (const std::string_view id : refused) {
    EXPECT_FALSE(refusal([&] { parseFileIdentifier(id); }).empty()) << id;
  }
  // Making an identifier applies the same rules as parsing one, so it cannot produce text that the
  // parser would refuse.
  EXPECT_FALSE(refusal([] { makeFileIdentifier("save.txt", "a&b"); }).empty());
  EXPECT_FALSE(refusal([] { makeFileIdentifier("", "t"); }).empty());
}

TEST(WebIdentifier, SplitsTheQueryKeys) {
  const WebIdentifier id = parseWebIdentifier(
      "http://127.0.0.1:8787/KB2.php?tag=P/I/hashTable/items&webfilename=defaultKB2File.txt"
      "&webpassword=Tk3rVm8xQa2Lp7J&webusername=KB2");
  EXPECT_EQ(id.address, "http://127.0.0.1:8787/KB2.php");
  EXPECT_EQ(id.tag, "P/I/hashTable/items");
  EXPECT_EQ(id.fileName, "defaultKB2File.txt");
  EXPECT_EQ(id.password, "Tk3rVm8xQa2Lp7J");
  EXPECT_EQ(id.userName, "KB2");
  // The keys are written in the same order as in the input, so the round trip gives back identical
  // text.
  EXPECT_EQ(makeWebIdentifier(id),
            "http://127.0.0.1:8787/KB2.php?tag=P/I/hashTable/items&webfilename=defaultKB2File.txt"
            "&webpassword=Tk3rVm8xQa2Lp7J&webusername=KB2");

  // Keys may come in another order and the tag may be left out. An empty password is accepted as a
  // value, unlike the missing user name refused in the next test.
  const WebIdentifier whole = parseWebIdentifier("http://h/KB2.php?webusername=u&webpassword=&webfilename=f");
  EXPECT_FALSE(whole.tag.has_value());
  EXPECT_EQ(whole.password, "");
  EXPECT_EQ(whole.fileName, "f");
}

TEST(WebIdentifier, RefusesAmbiguousIdentifiersWithoutShowingThePassword) {
  // Holds all keys except the password, so each case built on it adds one password and differs
  // from a valid identifier only in the fault named beside it.
  const std::string base = "http://h/KB2.php?tag=t&webfilename=f&webusername=u";
  const std::string refused[] = {
      base + "&webpassword=s3cr&t",                               // "&" in the password
      base + "&webpassword=s3cr=t",                               // "=" in the password
      base + "&webpassword=s3cr?t",                               // "?" in the password
      "http://h/KB2.php?tag=t&webfilename=f&webpassword=s3cret",  // user name missing
      base + "&webpassword=s3cret&webpassword=s3cret",            // key twice
      base + "&webpassword=s3cret&other=1",                       // unknown key
      "http://h/KB2.php",                                         // no query
      "?tag=t&webfilename=f&webpassword=s3cret&webusername=u",    // no address
  };
  for (const std::string& id : refused) {
    const std::string message = refusal([&] { parseWebIdentifier(id); });
    // Searches for the start shared by all the passwords here, so a message showing only the piece
    // before a separator is caught too.
    EXPECT_EQ(message.find("s3cr"), std::string::npos) << message;
  }

  WebIdentifier parts{"http://h/KB2.php", "t", "f", "s3cret", "u"};
  // Works on a copy, so each call breaks exactly one part of an otherwise valid identifier. The
  // password stays set when another part is at fault, which keeps the leak check meaningful for
  // those messages as well.
  const auto refusedWith = [&](auto change) {
    WebIdentifier changed = parts;
    change(changed);
    const std::string message = refusal([&] { makeWebIdentifier(changed); });
    EXPECT_EQ(message.find("s3cr"), std::string::npos) << message;
    return message;
  };
  // The message must name the part at fault, as the caller cannot be shown the whole identifier. A
  // "?" in the address would start the query too early.
  EXPECT_NE(refusedWith([](WebIdentifier& p) { p.address = "http://h/KB2.php?x"; }).find("address"),
            std::string::npos);
  EXPECT_NE(refusedWith([](WebIdentifier& p) { p.password = "s3cr&t"; }).find("password"), std::string::npos);
  EXPECT_NE(refusedWith([](WebIdentifier& p) { p.tag = "a=b"; }).find("tag"), std::string::npos);
  EXPECT_NE(refusedWith([](WebIdentifier& p) { p.fileName = "f?"; }).find("file name"), std::string::npos);
  EXPECT_NE(refusedWith([](WebIdentifier& p) { p.userName = "u&"; }).find("user name"), std::string::npos);
}

}  // namespace
}  // namespace swkit::save
