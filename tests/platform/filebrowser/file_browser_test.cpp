/*
 * Checks FileBrowser, an engine's service that keeps at most one file window open and hands the
 * answer to callbacks. The tests play the user: they open a window, answer it with choose, cancel
 * or close, then compare the recorded events, the return values and the last outcome. The close
 * subscribers and the window's own callback write to one Recorder, so their order can be compared.
 * The last two tests reach the service through a setting and through the timeline of a scene.
 */
#include <gtest/gtest.h>

#include "platform/filebrowser/file_browser.hpp"
#include "tests/components/sample_scene.hpp"

using namespace swkit;
using namespace swkit::test;
using Paths = std::vector<std::string>;

namespace {
struct Recorder {
  std::vector<std::string> events;
};

// Opens a window of `kind` whose callback records into `r`.
bool openWindow(FileBrowser& fb, FileWindowKind kind, Object* owner, Recorder& r) {
  // Shared by the three kinds that answer with a single path. It holds `r` by reference, so the
  // recorder must live until the window has been answered.
  auto one = [&r](const std::string& p) { r.events.push_back("path " + p); };
  switch (kind) {
    case FileWindowKind::OpenFile:
      return fb.openFileWindow(owner, one);
    case FileWindowKind::OpenFiles:
      return fb.openFilesWindow(owner, [&r](const Paths& ps) {
        std::string s = "paths";
        // Joins the paths into one event, so {"/a.txt", "/b.txt"} becomes "paths /a.txt /b.txt"
        // and a single call can be told from one call per path.
        for (auto& p : ps) s += " " + p;
        r.events.push_back(s);
      });
    case FileWindowKind::SaveFile:
      return fb.saveFileWindow(owner, one);
    case FileWindowKind::OpenFolder:
      return fb.openFolderWindow(owner, true, one);
    case FileWindowKind::None:
      break;
  }
  return false;
}
}  // namespace

TEST(FileBrowser, AnswersReachTheWindowCallbackAfterTheCloseSubscribers) {
  struct Case {
    FileWindowKind kind;
    Paths chosen;  // empty: cancel
    std::vector<std::string> expected;
    FileWindowOutcome outcome;
  } cases[] = {
      {FileWindowKind::OpenFile,
       {"/d/report.txt"},
       {"closed", "path /d/report.txt"},
       FileWindowOutcome::Chosen},
      {FileWindowKind::OpenFiles,
       {"/a.txt", "/b.txt"},
       {"closed", "paths /a.txt /b.txt"},
       FileWindowOutcome::Chosen},
      {FileWindowKind::OpenFiles, {"/a.txt"}, {"closed", "paths /a.txt"}, FileWindowOutcome::Chosen},
      {FileWindowKind::SaveFile, {"/out.sav"}, {"closed", "path /out.sav"}, FileWindowOutcome::Chosen},
      {FileWindowKind::OpenFolder, {"/music"}, {"closed", "path /music"}, FileWindowOutcome::Chosen},
      {FileWindowKind::OpenFile, {}, {"closed"}, FileWindowOutcome::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(fileWindowName(c.kind)) + " " + std::to_string(c.chosen.size()));
    // A fresh engine for each case, so no window, subscriber or outcome carries over.
    Engine e;
    FileBrowser& fb = FileBrowser::instance(e);
    Recorder r;
    fb.subscribeWindowClosed(nullptr, &r, [&r] { r.events.push_back("closed"); });
    ASSERT_TRUE(openWindow(fb, c.kind, nullptr, r));
    EXPECT_EQ(fb.openWindow(), c.kind);
    // An empty list stands for cancelling, since choose itself refuses an empty list.
    EXPECT_TRUE(c.chosen.empty() ? fb.cancel() : fb.choose(c.chosen));
    // "closed" comes first in every row: subscribers hear of the close before the paths arrive,
    // and on a cancel they are the only ones called.
    EXPECT_EQ(r.events, c.expected);
    EXPECT_FALSE(fb.isOpen());
    EXPECT_EQ(fb.lastOutcome(), c.outcome);
  }
}

TEST(FileBrowser, RefusedRequestsLeaveTheWindowAsItWas) {
  Engine e;
  FileBrowser& fb = FileBrowser::instance(e);
  Recorder r;
  // With no window open, all three answers return false and the log gets an error.
  EXPECT_FALSE(fb.choose({"/x"}));
  EXPECT_FALSE(fb.cancel());
  EXPECT_FALSE(fb.close());
  EXPECT_TRUE(e.log.contains("File browser: no window is open", true));

  ASSERT_TRUE(openWindow(fb, FileWindowKind::OpenFile, nullptr, r));
  EXPECT_FALSE(openWindow(fb, FileWindowKind::SaveFile, nullptr, r)) << "one window at a time";
  EXPECT_EQ(fb.openWindow(), FileWindowKind::OpenFile);
  // A choice with the wrong number of paths is refused without closing the window, so the user can
  // still answer it.
  EXPECT_FALSE(fb.choose({"/a", "/b"})) << "the open-file window takes one path";
  EXPECT_FALSE(fb.choose({}));
  EXPECT_TRUE(fb.isOpen());
  EXPECT_TRUE(r.events.empty());
  // Closing is told apart from cancelling by its outcome, Closed instead of Cancelled.
  EXPECT_TRUE(fb.close());
  EXPECT_EQ(fb.lastOutcome(), FileWindowOutcome::Closed);
  EXPECT_TRUE(r.events.empty()) << "a closed window does not call back";
}

TEST(FileBrowser, CallbacksOfDestroyedOwnersAreDroppedAndSubscriptionsReplacedByKey) {
  Engine e;
  FileBrowser& fb = FileBrowser::instance(e);
  SceneObject* owner = e.createObject("Owner");
  Recorder r;
  int closes = 0;
  int key = 0;
  // The steps of 1 and 10 show which handler ran: 10 for the replacement alone, 11 for both, 0 for
  // neither.
  fb.subscribeWindowClosed(owner, &key, [&closes] { closes += 1; });
  fb.subscribeWindowClosed(owner, &key, [&closes] { closes += 10; });
  EXPECT_EQ(fb.subscriberCount(), 1u);
  ASSERT_TRUE(openWindow(fb, FileWindowKind::OpenFile, owner, r));
  e.destroyImmediate(owner);
  // The choice itself still succeeds and closes the window; only the callback and the subscription
  // tied to the dead owner are skipped.
  EXPECT_TRUE(fb.choose({"/late.txt"}));
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(fb.subscriberCount(), 0u);
}

TEST(FileBrowser, AThrowingCallbackIsLoggedNotPropagated) {
  Engine e;
  FileBrowser& fb = FileBrowser::instance(e);
  // The exception must stop inside choose, which then logs its text after the fixed prefix.
  fb.openFileWindow(nullptr, [](const std::string&) { throw std::runtime_error("boom"); });
  EXPECT_NO_THROW(fb.choose({"/x"}));
  EXPECT_TRUE(e.log.contains("File browser: the file callback failed: boom"));
}

TEST(FileBrowser, MultipleSelectionFromTheSettingAndTheTimeline) {
  Engine e;
  e.settings["SWKIT_FILE_BROWSER_MULTIPLE_SELECTION"] = "true";
  EXPECT_TRUE(FileBrowser::instance(e).allowMultipleSelection);

  // A second engine without the setting starts with single selection; its timeline turns the flag
  // on in frame 2.
  SampleScene s(R"({"input":[{"frame":2,"fileBrowser":{"allowMultipleSelection":true}}]})");
  EXPECT_FALSE(FileBrowser::instance(s.engine).allowMultipleSelection);
  s.step(2);
  EXPECT_TRUE(FileBrowser::instance(s.engine).allowMultipleSelection);
}

TEST(FileBrowser, TimelineKeyErrors) {
  for (const char* v : {R"("maybe")", "3", "{}", R"({"choose":[]})", R"({"choose":7})", R"({"pick":"/a"})",
                        R"({"allowMultipleSelection":"yes"})"}) {
    SCOPED_TRACE(v);
    // The error comes from building the scene, before any step: a bad value is rejected at load,
    // not when its frame is reached. The list covers an unknown word, wrong types, an empty
    // object, an empty choice and an unknown key.
    EXPECT_THROW(SampleScene(std::string(R"({"input":[{"frame":1,"fileBrowser":)") + v + "}]}"), LoadError);
  }
}
