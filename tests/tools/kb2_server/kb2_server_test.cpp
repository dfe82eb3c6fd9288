/*
 * Runs one set of request tests against a kb2-server that keeps its blocks either in an SQLite
 * file or in a PostgreSQL database, and checks that both give the same answers. The fixture starts
 * an in-process server on a free port before each test and points a client at it, so requests
 * travel over real HTTP. Uploads are read back and compared as raw blocks, decoded entries or tag
 * lists, while refusals are checked by their two-digit code or HTTP status. Starting the server
 * again within a test keeps its store, which is how persistence is checked. A separate test
 * outside the fixture covers start, stop and a port already in use.
 */
#include "tools/kb2_server/kb2_server.hpp"

#include "platform/engine/codec/md5.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/web_form.hpp"
#include "tools/kb2_server/form_fields.hpp"
#include "tools/kb2_server/kb2_store.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <cstdlib>
#include <filesystem>
#include "tests/support/pg_cluster.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tools/kb2_server/kb2_test_client.hpp"

namespace swkit::kb2 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "KB2";
// Plain text here; the tests that write a form by hand send its MD5 hex digest instead.
constexpr const char* kPassword = "test-password";

// The store a server of the suite keeps its blocks in.
enum class StoreKind { Sqlite, Postgres };

// The request tests, run against each store.
class Kb2ServerTest : public ::testing::TestWithParam<StoreKind> {
protected:
  // The pointer is still null when only SQLite tests ran, and resetting it then does nothing.
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    if (GetParam() == StoreKind::Postgres) {
      // Checked here rather than in a suite-wide setup, so a run of the SQLite tests alone starts
      // no PostgreSQL.
      if (!cluster_) {
        cluster_ = std::make_unique<test::PgCluster>();
      }
      database_ = cluster_->createDatabase();
    }
    startServer(kUser, kPassword);
  }

  void TearDown() override { server_.reset(); }

  // Starts a server on this test's store, replacing the running one. The store is the same on each
  // call within a test, so a second call acts as a restart that finds the earlier blocks. The
  // client keeps logging in as kUser whatever `user` is; a test that starts the server for another
  // user has to name that user through id().
  void startServer(const std::string& user, const std::string& password) {
    // The old server goes first, so the new one opens the store with no other server of this test
    // on it.
    server_.reset();
    Kb2ServerConfig config;
    if (GetParam() == StoreKind::Postgres) {
      config.postgresConnection = cluster_->connection(database_);
    } else {
      config.database = folder_ / "kb2.sqlite";
    }
    config.userName = user;
    config.password = password;
    server_ = std::make_unique<Kb2Server>(config);
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    server_->start(0);
    // A failed ASSERT leaves only this function, not the test that called it, so client_ would
    // then keep its previous port.
    ASSERT_GT(server_->port(), 0);
    client_ = Kb2Client{server_->port(), kUser, kPassword};
  }

  // Drops the blocks' table behind the server's back.
  void dropTable() {
    if (GetParam() == StoreKind::Postgres) {
      cluster_->admin(database_, "DROP TABLE kb2_blocks");
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ / "kb2.sqlite").c_str(), &db), SQLITE_OK);
    // The running server has the same file open. If it holds a lock at this moment, the DROP waits
    // up to 5 seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE kb2_blocks", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // Builds the identifier as the client does, then overwrites the login, so a test can send a
  // wrong password or user without a second client. Without a tag it addresses the whole file.
  save::WebIdentifier id(std::optional<std::string> tag, std::string file = "defaultKB2File.txt",
                         std::string password = kPassword, std::string user = kUser) const {
    save::WebIdentifier identifier = client_.id(std::move(tag), std::move(file));
    identifier.password = std::move(password);
    identifier.userName = std::move(user);
    return identifier;
  }

  httplib::Result post(const save::WebRequest& request) const { return client_.post(request); }

  std::string answer(const save::WebRequest& request) const { return client_.answer(request); }

  std::string upload(const std::string& tag, const save::TextDictionary& entries,
                     const std::string& file = "defaultKB2File.txt") const {
    return client_.upload(tag, entries, file);
  }

  std::string download(const std::optional<std::string>& tag,
                       const std::string& file = "defaultKB2File.txt") const {
    return client_.download(tag, file);
  }

  // One PostgreSQL cluster for the suite, started by its first PostgreSQL test; each test gets
  // a database of its own.
  static inline std::unique_ptr<test::PgCluster> cluster_;
  std::string database_;
  test::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const fs::path folder_ = dir_.path();
  std::unique_ptr<Kb2Server> server_;
  Kb2Client client_;
};

// Each TEST_P runs once per store. The name returned here ends the test's full name, as in
// Stores/Kb2ServerTest.MissingTableIs04/SQLite, which is what a --gtest_filter matches.
INSTANTIATE_TEST_SUITE_P(Stores, Kb2ServerTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                           return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(Kb2ServerTest, UploadThenDownloadGivesTheBlockInTheSaveLayout) {
  const save::TextDictionary entries{{"a", "int(5)"}, {"b", "bool(1)"}, {"pos", "vector3(1,2.5,-3)"}};
  const std::string uploaded = upload("Player/Inventory/hashTable/items", entries);
  EXPECT_FALSE(save::evaluateWebResult(std::nullopt, uploaded).error) << uploaded;

  const std::string body = download("Player/Inventory/hashTable/items");
  const save::Bytes block = save::encodeDictionaryBlock("Player/Inventory/hashTable/items", entries);
  // Compared byte for byte, not just by decoded entries, so a change of layout fails even if the
  // reader would still accept it.
  EXPECT_EQ(body, std::string(block.begin(), block.end()));
  EXPECT_FALSE(save::evaluateWebResult(std::nullopt, body).error);
  EXPECT_EQ(save::readDictionary(bytesOf(body), "Player/Inventory/hashTable/items"), entries);

  // A list travels the same way.
  EXPECT_EQ(answer(save::buildUploadRequest(id("O/M/arraylist/r"), save::TextList{"int(3)", ""})), "stored");
  EXPECT_EQ(save::readList(bytesOf(download("O/M/arraylist/r")), "O/M/arraylist/r"),
            (save::TextList{"int(3)", ""}));
}

TEST_P(Kb2ServerTest, UploadReplacesTheBlockOfItsTagOnlyAndSurvivesARestart) {
  upload("first", {{"k", "int(1)"}});
  upload("second", {{"k", "int(2)"}});
  upload("first", {{"k", "int(3)"}});
  // The same tag in another file; the checks below show that it leaves "first" in the default file
  // alone.
  upload("first", {{"elsewhere", "x"}}, "other.txt");

  EXPECT_EQ(save::readDictionary(bytesOf(download("first")), "first"),
            (save::TextDictionary{{"k", "int(3)"}}));
  EXPECT_EQ(save::readDictionary(bytesOf(download("second")), "second"),
            (save::TextDictionary{{"k", "int(2)"}}));

  // The whole file: its blocks in the order their tags were first stored, as a save file.
  const std::string file = download(std::nullopt);
  // "first" was uploaded again after "second" and still comes first: replacing a block keeps its
  // place.
  EXPECT_EQ(save::blockTags(bytesOf(file)), (std::vector<std::string>{"first", "second"}));

  startServer(kUser, kPassword);
  EXPECT_EQ(save::readDictionary(bytesOf(download("first")), "first"),
            (save::TextDictionary{{"k", "int(3)"}}));

  // Blocks are kept per user: another user sees none of them.
  startServer("someone-else", kPassword);
  // The download() helper would log in as kUser, which this server refuses with "02". The
  // identifier names the server's own user, so the "05" is about the missing block and not the
  // login.
  const std::string other =
      answer(save::buildDownloadRequest(id("first", "defaultKB2File.txt", kPassword, "someone-else")));
  EXPECT_EQ(other, "05");
}

TEST_P(Kb2ServerTest, AnswersTheErrorCodes) {
  upload("t", {{"k", "v"}});
  // "02": wrong password, wrong user, missing login fields.
  EXPECT_EQ(answer(save::buildDownloadRequest(id("t", "defaultKB2File.txt", "wrong"))), "02");
  // "kb2" against the configured "KB2": user names are compared with regard to case.
  EXPECT_EQ(answer(save::buildDownloadRequest(id("t", "defaultKB2File.txt", kPassword, "kb2"))), "02");
  EXPECT_EQ(answer(save::buildUploadRequest(id("t", "defaultKB2File.txt", "wrong"),
                                            save::TextDictionary{{"k", "overwritten"}})),
            "02");
  // The refused upload carried "overwritten" for this key; the old value shows that it never
  // reached the store.
  EXPECT_EQ(save::readDictionary(bytesOf(download("t")), "t"), (save::TextDictionary{{"k", "v"}}));
  save::WebRequest noLogin = save::buildDownloadRequest(id("t"));
  // Removes the fields at index 2 and 3, the user name and password. This relies on the order in
  // which buildDownloadRequest lists its fields.
  noLogin.fields.erase(noLogin.fields.begin() + 2, noLogin.fields.begin() + 4);
  EXPECT_EQ(answer(noLogin), "02");

  // "03": an upload with empty data or without the field.
  save::WebRequest empty = save::buildUploadRequest(id("t"), save::TextDictionary{});
  // The data is the last field of an upload request, so back() is the block: first emptied, then
  // removed altogether.
  empty.fields.back().value.clear();
  EXPECT_EQ(answer(empty), "03");
  empty.fields.pop_back();
  EXPECT_EQ(answer(empty), "03");

  // "05": unknown tag, unknown file, whole file that does not exist.
  EXPECT_EQ(download("missing"), "05");
  EXPECT_EQ(download("t", "missing.txt"), "05");
  EXPECT_EQ(download(std::nullopt, "missing.txt"), "05");

  const save::WebResult result = save::evaluateWebResult(std::nullopt, download("missing"));
  EXPECT_TRUE(result.error);
  EXPECT_EQ(result.message, "The data you are trying to load does not exist.");
}

TEST_P(Kb2ServerTest, MissingTableIs04) {
  upload("t", {{"k", "v"}});
  // The server keeps running with its store open, so it meets the missing table during a request
  // and not at start.
  dropTable();
  EXPECT_EQ(download("t"), "04");
  EXPECT_EQ(upload("t", {{"k", "v"}}), "04");
}

TEST_P(Kb2ServerTest, BadRequestsAreRefusedWithoutStoringAnything) {
  // Gives -1 when no answer came at all, so a dropped connection cannot pass for a 400.
  const auto status = [&](save::WebRequest request) {
    const httplib::Result result = post(request);
    return result ? result->status : -1;
  };
  save::WebRequest notABlock = save::buildUploadRequest(id("t"), save::TextDictionary{});
  notABlock.fields.back().value = "just some bytes";
  EXPECT_EQ(status(notABlock), 400);

  save::WebRequest otherTag = save::buildUploadRequest(id("t"), save::TextDictionary{});
  // A well-formed block, but its own tag is "not-t" while the form says "t"; the two have to
  // agree.
  const save::Bytes block = save::encodeDictionaryBlock("not-t", {});
  otherTag.fields.back().value.assign(block.begin(), block.end());
  EXPECT_EQ(status(otherTag), 400);

  save::WebRequest twoBlocks = save::buildUploadRequest(id("t"), save::TextDictionary{});
  // Doubling the value gives two complete blocks in a row, each valid alone; an upload carries
  // exactly one.
  twoBlocks.fields.back().value += twoBlocks.fields.back().value;
  EXPECT_EQ(status(twoBlocks), 400);

  save::WebRequest badMode = save::buildDownloadRequest(id("t"));
  // Index 4 is the mode, right after the two login fields.
  badMode.fields[4].value = "delete";
  EXPECT_EQ(status(badMode), 400);

  httplib::Client client("127.0.0.1", server_->port());
  const httplib::Result plain = client.Post("/KB2.php", "mode=download", "text/plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 400);

  // Asks for the whole default file, the target of the uploads above: "05" means that not one of
  // them left a block there.
  EXPECT_EQ(download(std::nullopt), "05");
}

TEST_P(Kb2ServerTest, UrlEncodedFormsAreAnsweredToo) {
  upload("a tag", {{"k", "v"}}, "file name.txt");
  httplib::Client client("127.0.0.1", server_->port());
  // Both ways of writing a space are used: "file+name.txt" has to become "file name.txt", and
  // "a%20tag" has to become "a tag", to match the upload above.
  const std::string form =
      fmt::format("filename=file+name.txt&tag=a%20tag&username={}&password={}&mode=download&type=tag", kUser,
                  codec::md5Hex(std::string_view(kPassword)));
  // The query says something else: only the form counts.
  const httplib::Result result =
      client.Post("/KB2.php?tag=other&webfilename=x", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(save::readDictionary(bytesOf(result->body), "a tag"), (save::TextDictionary{{"k", "v"}}));
}

TEST_P(Kb2ServerTest, UrlEncodedUploadsAsLargeAsMultipartOnesRoundTrip) {
  // 100 KiB of entries, far past the 8 KiB that some servers allow url-encoded bodies; "+" is a
  // space, a malformed escape stays as it is, and a repeated field keeps its first value.
  const save::TextDictionary entries{{"payload", "string(" + std::string(100 << 10, 'p') + ")"},
                                     {"mixed", "string(\x01&=+% \xc3\xbc)"}};
  const save::Bytes block = save::encodeDictionaryBlock("\xc3\xbc+", entries);
  const std::string data(block.begin(), block.end());
  // "big+file%zz.txt" has to arrive as "big file%zz.txt", since %zz is no valid escape, and
  // "%C3%BC%2B" as the tag "ü+". The form ends with a second filename and with "c", a field
  // without "=", neither of which may disturb the upload.
  const std::string form = fmt::format(
      "filename=big+file%zz.txt&tag=%C3%BC%2B&username={}&password={}&mode=upload&data={}&filename=other&c",
      kUser, codec::md5Hex(std::string_view(kPassword)), urlEncoded(data));
  ASSERT_GT(form.size(), std::size_t{100} << 10);
  httplib::Client client("127.0.0.1", server_->port());
  const httplib::Result stored = client.Post("/KB2.php", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(stored) << httplib::to_string(stored.error());
  EXPECT_EQ(stored->status, 200) << stored->body;
  EXPECT_EQ(stored->body, "stored");
  EXPECT_EQ(download("\xc3\xbc+", "big file%zz.txt"), data);
  // Had the repeated filename won, the block would be in the file "other".
  EXPECT_EQ(download(std::nullopt, "other"), "05");
}

TEST_P(Kb2ServerTest, HostileFileNamesAndTagsAreStoredAndReadBackVerbatim) {
  const std::string hostile[] = {
      "'; DROP TABLE kb2_blocks; --",
      "\" OR \"1\"=\"1",
      "Robert'); DELETE FROM kb2_blocks WHERE ('1'='1",
      "../../../etc/passwd",
      "/absolute/path",
      "%00%27",
      "semi;colon,comma (paren) [bracket] {brace}",
      "名前/ü/€/😀",
      "back\\slash\ttab\nnewline",
      // Binary-looking but NUL-free: control characters, C1 controls, U+FFFD and U+FFFF.
      "\x01\x02\x03\x1b[0m\x1f\x7f",
      "\xc2\x80\xc2\x9f\xef\xbf\xbd\xef\xbf\xbf",
      // Names that differ only where a careless comparison would not look.
      "caf\xc3\xa9",
      "cafe\xcc\x81",
      "CAF\xc3\x89",
      "trailing",
      "trailing ",
      "leading",
      " leading",
      "like_%_pattern",
      "",
      std::string(500, 'x'),
  };
  // Everything is uploaded before anything is read back, so two names the store took for the same
  // would show up as an overwritten block below.
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    const std::string& text = hostile[i];
    // As file name (with a plain tag) and as tag (in a plain file).
    EXPECT_EQ(upload("tag" + std::to_string(i), {{"file", text}}, text), "stored") << text;
    EXPECT_EQ(upload(text, {{"tag", text}}, "hostile-tags.txt"), "stored") << text;
  }
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    const std::string& text = hostile[i];
    const std::string tag = "tag" + std::to_string(i);
    const std::string byFile = download(tag, text);
    EXPECT_EQ(save::readDictionary(bytesOf(byFile), tag), (save::TextDictionary{{"file", text}})) << text;
    const std::string byTag = download(text, "hostile-tags.txt");
    EXPECT_EQ(save::readDictionary(bytesOf(byTag), text), (save::TextDictionary{{"tag", text}})) << text;
    // Nothing matched by pattern or by a neighbour: the exact file holds exactly its one tag.
    EXPECT_EQ(save::blockTags(bytesOf(download(std::nullopt, text))), (std::vector<std::string>{tag}))
        << text;
  }
  std::vector<std::string> tags(std::begin(hostile), std::end(hostile));
  // The tag list matches the array in order too, because blocks come back in the order in which
  // their tags were first stored.
  EXPECT_EQ(save::blockTags(bytesOf(download(std::nullopt, "hostile-tags.txt"))), tags);
}

TEST_P(Kb2ServerTest, NamesPastTheStoresLimitsAreRefusedTheSameOnBoth) {
  // Joins status and body into one string, as in "400 the field ...", so that a case checks both
  // at once.
  const auto answered = [&](const save::WebRequest& request) {
    const httplib::Result result = post(request);
    return result ? fmt::format("{} {}", result->status, result->body) : "no answer";
  };
  // At the limits: stored and read back.
  const std::string longestFile(kMaxFileNameBytes, 'f');
  const std::string longestTag(kMaxTagBytes, 't');
  EXPECT_EQ(upload(longestTag, {{"k", "int(1)"}}, longestFile), "stored");
  EXPECT_EQ(save::readDictionary(bytesOf(download(longestTag, longestFile)), longestTag),
            (save::TextDictionary{{"k", "int(1)"}}));

  struct Case {
    std::string file;
    std::string tag;
    std::string answer;
  };
  // One byte over is the smallest refusal: 1024 + 1 gives the 1025 in the message. The name with a
  // NUL passes its length, 6 + 1 + 5 = 12, because a string built from the bare literal would end
  // at "before".
  const Case cases[] = {
      {longestFile + "f", "t",
       "400 the field \"filename\" is 1025 bytes long; names of at most 1024 bytes are stored"},
      {"f", longestTag + "t",
       "400 the field \"tag\" is 1025 bytes long; names of at most 1024 bytes are stored"},
      // What PostgreSQL's index could not hold, refused on both stores alike.
      {std::string(2700, 'n'), "t",
       "400 the field \"filename\" is 2700 bytes long; names of at most 1024 bytes are stored"},
      {std::string("before\0after", 12), "t",
       "400 the field \"filename\" holds a NUL byte, which names may not"},
      {"bad \xff\xfe utf-8", "t", "400 the field \"filename\" is not valid UTF-8"},
      {"f", "caf\xc3", "400 the field \"tag\" is not valid UTF-8"},
  };
  // The forms as the transfers build them, with the names put in afterwards (a client could not
  // even build a block whose tag is not UTF-8).
  const auto named = [](save::WebRequest request, const Case& c) {
    for (save::FormField& field : request.fields) {
      if (field.name == "filename") {
        field.value = c.file;
      } else if (field.name == "tag") {
        field.value = c.tag;
      }
    }
    return request;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answered(named(save::buildUploadRequest(id("t", "f"), save::TextDictionary{{"k", "v"}}), c)),
              c.answer);
    EXPECT_EQ(answered(named(save::buildDownloadRequest(id("t", "f")), c)), c.answer);
  }
  // Nothing was stored under a shortened name, and the server goes on serving.
  EXPECT_EQ(download("t", "before"), "05");
  EXPECT_EQ(download(std::nullopt, std::string(1024, 'n')), "05");
  EXPECT_EQ(upload("t", {{"k", "v"}}, "after"), "stored");
  // A wrong login is still "02", whatever the names.
  EXPECT_EQ(answer(save::buildDownloadRequest(id("t", std::string(5000, 'x'), "wrong"))), "02");
}

TEST_P(Kb2ServerTest, TwoHundredClientsAtOnceAreAllAnswered) {
  constexpr int kClients = 200;
  std::vector<std::thread> threads;
  std::vector<std::string> answers(kClients);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      const std::string tag = "t" + std::to_string(i);
      // Each thread writes only its own element of a vector that is already at full size, so no
      // lock is needed. The results are checked after the joins.
      answers[i] = answer(save::buildUploadRequest(id(tag), save::TextList{tag}));
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::string& reply : answers) {
    EXPECT_EQ(reply, "stored");
  }
  // Counts the stored blocks too: an upload answered with "stored" but lost would leave fewer than
  // 200.
  EXPECT_EQ(save::blockTags(bytesOf(download(std::nullopt))).size(), std::size_t{kClients});
}

TEST(Kb2ServerLifecycle, StartStopAndRefusedPort) {
  const test::TempDir dir;
  const fs::path& folder = dir.path();
  Kb2ServerConfig config;
  config.database = folder / "kb2.sqlite";
  config.userName = "u";
  config.password = "p";
  {
    Kb2Server first(config);
    EXPECT_EQ(first.port(), 0);
    first.start(0);
    const int port = first.port();
    // Starting a running server throws, and the first run goes on: its port is still taken when
    // the second server tries it.
    EXPECT_THROW(first.start(0), std::runtime_error);

    // A second server may open the same database file while the first is serving; only the port
    // clashes.
    Kb2Server second(config);
    EXPECT_THROW(second.start(port), std::runtime_error) << "port already in use";

    first.stop();
    EXPECT_EQ(first.port(), 0);
    // Stopping a stopped server does nothing.
    first.stop();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    // The result is false only when no HTTP answer came; an error status would still count as
    // true.
    EXPECT_FALSE(client.Get("/KB2.php"));
    // A start that failed leaves the server usable, so it can be started again on a free port.
    second.start(0);
    second.stop();
  }
  // A database that cannot be opened is an error at construction.
  config.database = folder / "missing-folder" / "kb2.sqlite";
  // The parent folder does not exist, so the file cannot be created. The constructor itself
  // throws, before any start().
  EXPECT_THROW(Kb2Server{config}, std::runtime_error);
}

}  // namespace
}  // namespace swkit::kb2
