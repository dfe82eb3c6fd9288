// The engine's HTTP layer: requests and forms as the server sees them, file URLs, and the network
// faults every transfer must turn into a clear error without holding up the frame loop.

#include "platform/engine/http.hpp"

#include <gtest/gtest.h>

#include "tests/content_packs/pack_test_support.hpp"

namespace swkit {
namespace {

using test::ScriptedReply;
using test::TestHttpServer;

/// Steps until the transfer ends; also records the longest single frame.
bool finish(Engine& e, HttpTransfer& t, double seconds, double* longestFrame = nullptr) {
  double longest = 0;
  bool ok = test::stepUntil(
      e,
      [&] {
        auto a = std::chrono::steady_clock::now();
        bool d = t.done();
        longest =
            std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        return d;
      },
      seconds);
  if (longestFrame) *longestFrame = longest;
  return ok;
}

TEST(Http, GetDeliversStatusAndBody) {
  TestHttpServer server([](const test::HttpExchange& ex) { return test::reply(200, "hello " + ex.target); });
  Engine e;
  HttpRequest get = HttpRequest::get(server.url("/a"));
  // Fields of a GET go into the query string with reserved characters escaped: the space becomes
  // %20 and the & becomes %26. The server echoes the target, so the body shows what was really
  // sent.
  get.fields = {HttpFormField::text("q", "x y&z")};
  auto t = e.service<HttpService>().start(get);
  ASSERT_TRUE(finish(e, *t, 5));
  EXPECT_FALSE(t->error()) << t->errorText();
  EXPECT_EQ(t->status(), 200);
  EXPECT_EQ(t->body(), "hello /a?q=x%20y%26z");
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].method, "GET");
}

TEST(Http, PostsUrlEncodedAndMultipartForms) {
  TestHttpServer server([](const test::HttpExchange&) { return test::reply(200, "ok"); });
  Engine e;
  HttpService& http = e.service<HttpService>();
  // The length is given because the text holds zero bytes and would otherwise end at the first
  // one. The line break followed by "--" looks like the start of a multipart boundary and must
  // still arrive as data.
  const std::string binary("\x00\x01\xff\r\n--x\x00", 9);

  auto url = http.start(HttpRequest::post(
      server.url("/form"), {HttpFormField::text("user", "a b"), HttpFormField::text("mode", "x=1&y")}));
  auto multi = http.start(HttpRequest::post(
      server.url("/multi"), {HttpFormField::text("tag", "T"), HttpFormField::file("data", binary)},
      FormEncoding::Multipart));
  ASSERT_TRUE(finish(e, *url, 5));
  ASSERT_TRUE(finish(e, *multi, 5));
  EXPECT_FALSE(url->error()) << url->errorText();
  EXPECT_FALSE(multi->error()) << multi->errorText();

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  // Both transfers are under way together and may reach the server in either order, so they are
  // told apart by target and not by position.
  const test::HttpExchange& form = seen[0].target == "/form" ? seen[0] : seen[1];
  const test::HttpExchange& mp = seen[0].target == "/form" ? seen[1] : seen[0];
  EXPECT_EQ(form.method, "POST");
  EXPECT_EQ(form.header("Content-Type"), "application/x-www-form-urlencoded");
  // Only the separators between fields stay bare. The = and & inside the value become %3D and %26,
  // so the server cannot take them for another field.
  EXPECT_EQ(form.body, "user=a%20b&mode=x%3D1%26y");
  // With an Expect header the client could hold back the body until the server sends an interim
  // answer.
  EXPECT_EQ(form.header("Expect"), "");

  // Only the start is compared, since the boundary that follows is chosen by the sender.
  EXPECT_TRUE(mp.header("Content-Type").starts_with("multipart/form-data; boundary="));
  EXPECT_NE(mp.body.find("Content-Disposition: form-data; name=\"tag\"\r\n\r\nT\r\n"), std::string::npos);
  // The field was given no file name, so its own name stands in for one.
  EXPECT_NE(mp.body.find("Content-Disposition: form-data; name=\"data\"; filename=\"data\"\r\n"
                         "Content-Type: application/octet-stream\r\n\r\n" +
                         binary + "\r\n"),
            std::string::npos)
      << "the binary field arrives byte for byte";
}

TEST(Http, ReadsFileUrls) {
  test::TempDir dir;
  test::writeFile(dir / "a file.bin", std::string("\x00pack", 5));
  Engine e;
  HttpService& http = e.service<HttpService>();
  // The file's name has a real space while the URL has %20, so the path must be decoded before the
  // file is opened.
  auto ok = http.start(HttpRequest::get("file://" + (dir / "a%20file.bin").string()));
  auto missing = http.start(HttpRequest::get("file://" + (dir / "missing.bin").string()));
  ASSERT_TRUE(finish(e, *ok, 5));
  ASSERT_TRUE(finish(e, *missing, 5));
  EXPECT_FALSE(ok->error()) << ok->errorText();
  EXPECT_EQ(ok->body(), std::string("\x00pack", 5));
  EXPECT_EQ(missing->failure(), HttpFailure::Transport);
  EXPECT_FALSE(missing->errorText().empty());
}

// ---- faults -----------------------------------------------------------------------------------

struct FaultCase {
  const char* name;
  std::function<ScriptedReply()> reply;  // empty: no server at all (refused, or never accepting)
  // Read only when reply is empty: true gives a listener that never accepts, false a port where
  // nothing listens.
  bool listenWithoutAccepting;
  HttpFailure failure;
  const char* textContains;
};

class HttpFault : public testing::TestWithParam<FaultCase> {};

TEST_P(HttpFault, EndsAsAClearErrorWithoutBlockingTheFrame) {
  const FaultCase& c = GetParam();
  // At most one of the two is filled, depending on the case. Both are declared before the engine,
  // so the engine is torn down first and its peer is still there while it shuts down.
  std::optional<TestHttpServer> server;
  std::optional<test::SilentListener> silent;
  std::string url;
  if (c.reply) {
    // The handler refers to the test parameter, which outlives the server.
    server.emplace([&c](const test::HttpExchange&) { return c.reply(); });
    url = server->url("/x");
  } else if (c.listenWithoutAccepting) {
    silent.emplace();
    url = silent->url("/x");
  } else {
    url = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x";
  }
  Engine e;
  HttpService& http = e.service<HttpService>();
  http.connectTimeout = 2;
  // Short limits make each fault appear well within the 10 seconds allowed below. Some cases
  // depend on these exact values: their expected texts name 0.3 s and 4096 bytes.
  http.stallTimeout = 0.3;
  http.maxBodyBytes = 4096;
  auto t = http.start(HttpRequest::get(url));
  double longest = 0;
  ASSERT_TRUE(finish(e, *t, 10, &longest));
  EXPECT_TRUE(t->error());
  EXPECT_EQ(t->failure(), c.failure) << httpFailureName(t->failure()) << ": " << t->errorText();
  EXPECT_NE(t->errorText().find(c.textContains), std::string::npos) << t->errorText();
  // The text names no wall-clock time (libcurl's "after 3 ms"): logs and traces stay the same
  // from run to run.
  EXPECT_EQ(t->errorText().find(" ms"), std::string::npos) << t->errorText();
  EXPECT_EQ(t->errorText().find(" milliseconds"), std::string::npos) << t->errorText();
  EXPECT_LT(longest, 0.1) << "a frame waited on the network";
  // A failed transfer must also leave the service's list of active ones.
  EXPECT_EQ(http.activeCount(), 0u);
}

// 1,048,576 bytes, far above the 4096 allowed in the fault test. At namespace scope, the lambdas
// below can use it without capturing it.
const std::string kBig(1 << 20, 'x');

// The expected texts follow from the inputs: a body of 1000 bytes cut after 100 leaves "900 bytes
// remaining", and a delay of 600 ms exceeds the stall timeout of 0.3 s. The large body is sent
// once with its size announced and once without, so the limit must hold both for the announced
// size and for the bytes as they arrive.
INSTANTIATE_TEST_SUITE_P(
    Faults, HttpFault,
    testing::Values(FaultCase{"Refused", nullptr, false, HttpFailure::Connect, "127.0.0.1"},
                    FaultCase{"NeverAnswers", nullptr, true, HttpFailure::Stalled, "stall timeout"},
                    FaultCase{"SilentAfterAccept", [] { return test::replyOf(ScriptedReply::Kind::Silent); },
                              false, HttpFailure::Stalled, "stall timeout"},
                    FaultCase{"NotFound", [] { return test::reply(404, "gone"); }, false, HttpFailure::Status,
                              "HTTP 404 Not Found"},
                    FaultCase{"ServerError", [] { return test::reply(500); }, false, HttpFailure::Status,
                              "HTTP 500 Internal Server Error"},
                    FaultCase{"BodyCutShort", [] { return test::cutShortReply(std::string(1000, 'b'), 100); },
                              false, HttpFailure::Transport, "900 bytes remaining"},
                    FaultCase{"AnnouncedBodyTooLarge", [] { return test::reply(200, kBig); }, false,
                              HttpFailure::TooLarge, "4096 bytes"},
                    FaultCase{"UnannouncedBodyTooLarge",
                              [] { return test::replyOf(ScriptedReply::Kind::CloseDelimited, kBig); }, false,
                              HttpFailure::TooLarge, "4096 bytes"},
                    FaultCase{"TrickleSlowerThanTheStallTimeout",
                              [] { return test::slowReply("0123456789", std::chrono::milliseconds(600)); },
                              false, HttpFailure::Stalled, "no data for 0.3 s"},
                    FaultCase{"RedirectToAFile",
                              [] {
                                ScriptedReply r = test::reply(302);
                                // A server must not be able to steer the client to a local file,
                                // although file URLs are allowed when the caller asks for them
                                // directly. The redirect therefore ends as BadRequest.
                                r.headers = {"Location: file:///etc/hostname"};
                                return r;
                              },
                              false, HttpFailure::BadRequest, "file"}),
    [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(Http, SlowButSteadyBodyIsNotAStall) {
  TestHttpServer server(
      [](const test::HttpExchange&) { return test::slowReply("0123456789", std::chrono::milliseconds(40)); });
  Engine e;
  HttpService& http = e.service<HttpService>();
  // The server's delay of 40 ms is far below this timeout, so data keeps arriving in time and the
  // transfer must run to its end.
  http.stallTimeout = 0.5;
  auto t = http.start(HttpRequest::get(server.url("/slow")));
  ASSERT_TRUE(finish(e, *t, 20));
  EXPECT_FALSE(t->error()) << t->errorText();
  EXPECT_EQ(t->body(), "0123456789");
}

TEST(Http, CancelledOrAbandonedTransfersEnd) {
  test::SilentListener silent;
  Engine e;
  HttpService& http = e.service<HttpService>();
  auto kept = http.start(HttpRequest::get(silent.url("/a")));
  // The service does not keep an abandoned transfer alive: after the next step only the one held
  // by the test is still counted.
  http.start(HttpRequest::get(silent.url("/b")));  // nobody holds it
  e.step(1.0f / 60);
  EXPECT_EQ(http.activeCount(), 1u);
  // Cancelling needs no step. The transfer is done, and gone from the active count, as soon as the
  // call returns.
  kept->cancel();
  EXPECT_TRUE(kept->done());
  EXPECT_EQ(kept->failure(), HttpFailure::Cancelled);
  EXPECT_EQ(http.activeCount(), 0u);
}

TEST(Http, RefusesWhatItCannotSend) {
  Engine e;
  HttpService& http = e.service<HttpService>();
  // Two schemes that are not supported, an empty URL and one without a scheme. Each is refused
  // inside start(), so the transfer is already done without a step.
  for (const char* url : {"ftp://127.0.0.1/x", "gopher://x", "", "127.0.0.1/x"}) {
    auto t = http.start(HttpRequest::get(url));
    EXPECT_TRUE(t->done()) << url;
    EXPECT_EQ(t->failure(), HttpFailure::BadRequest) << url;
  }
  // A file URL can be read but not posted to.
  auto post = http.start(HttpRequest::post("file:///tmp/x", {}));
  EXPECT_EQ(post->failure(), HttpFailure::BadRequest);
}

TEST(Http, TransfersOutliveTheEngineSafely) {
  test::SilentListener silent;
  // Held outside the engine's scope, so the transfer lives on after its service is gone.
  std::shared_ptr<HttpTransfer> t;
  {
    Engine e;
    t = e.service<HttpService>().start(HttpRequest::get(silent.url("/a")));
    e.step(1.0f / 60);
  }
  // Shutting down the engine must end the transfer as cancelled, so a holder that polls done()
  // does not wait forever.
  EXPECT_TRUE(t->done());
  EXPECT_EQ(t->failure(), HttpFailure::Cancelled);
  // The service no longer exists, so this call has to manage with the transfer's own state.
  t->cancel();
}

}  // namespace
}  // namespace swkit
