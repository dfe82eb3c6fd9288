#pragma once
// The wire: the JSON the live page reads. The scene snapshot (GET /api/scene), the run's status,
// a page's selected machine and object, control replies, and the batches an event stream sends
// (GET /api/stream), built from the recorder's records. docs/live_page.md describes each field.
//
// Every text goes through nlohmann-json: documents are built as Json values; a batch, built up to
// 30 times a second for every open page, is written into a buffer kept from batch to batch, its
// names quoted by nlohmann-json once and kept, so that building one allocates nothing once the
// buffer has grown.
//
// Everything here runs on the engine's thread.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/reflect.hpp"  // Json
#include "player/live_page/recorder.hpp"

namespace swkit::live_page {

/// What a batch's "status" carries: the frame and the run's state.
struct RunStatus {
  int frame = 0;
  bool paused = false, ended = false;
  double speed = 1;  ///< 0: as fast as possible
  int late = 0;
  int breakHit = -1;  ///< the breakpoint that paused the run, -1: none
  bool operator==(const RunStatus&) const = default;
};

/// What one open page shows and what it has been sent (engine thread only).
struct PageCursor {
  int watchMachine = -1;    ///< the page's selected machine, -1: none
  std::string watchObject;  ///< the path of its selected object, empty: none
  bool fresh = true;        ///< its next batch is a full one
  uint64_t batches = 0;
  uint64_t controlsSeen = 0;  ///< the control count when the watch was last dumped
  uint64_t sentSeq = 0;       ///< the newest timeline entry sent
  std::optional<RunStatus> sentStatus;
  std::string sentWatch;     ///< as JSON text
  Ref<SceneObject> watched;  ///< the object at watchObject, once found
};

/// `j` as JSON text; text that is not UTF-8 is replaced, never refused.
std::string jsonText(const Json& j);

/// {"frame":..,"paused":..,"ended":..,"speed":N|"max","late":..}
Json statusJson(const RunStatus& s);

/// {"error": message}
Json errorJson(std::string_view message);

/// Machine `m` (id `id`) as the page draws it: states with their actions and transitions, global
/// transitions, the events it handles, its variables with their kinds and values.
Json machineJson(int id, const StateMachine& m);

/// The whole scene: {"mode":"live"|"trace","status","dt","objects":[...],"machines":[...]}.
/// Registers machines the recorder has not seen yet.
Json sceneJson(Recorder& recorder, Engine& engine, bool live, const RunStatus& status, double dt);

/// GET /api/scene's text, as sceneJson gives it, kept in part between requests: each machine's
/// states, transitions, events and variables (nine tenths of the bytes and of the work) are
/// written once and kept while the machine lives and keeps its shape; the list of objects is kept
/// while a walk over the scene finds the same objects, names, parents and components; each
/// machine's state and values and the run's status, which change as it runs, are written for
/// each request.
class SceneDescription {
public:
  std::string text(Recorder& recorder, Engine& engine, bool live, const RunStatus& status, double dt);
  /// Machines whose kept part was written by the last text() (0 when every one was kept).
  size_t written() const { return written_; }
  /// Whether the last text() wrote the list of objects anew.
  bool objectsWritten() const { return objectsWritten_; }

private:
  struct Kept {
    const StateMachine* machine = nullptr;
    size_t shape = 0;  ///< what the machine was made of when its part was written
    std::string text;  ///< its JSON object without "active", "values" and the closing brace
    std::vector<const Variable*> secret;  ///< variables that secret parameters read
  };
  static size_t shapeOf(const StateMachine& m);
  /// What the list of objects is made of: each object, its name and depth, its components.
  static uint64_t objectsKey(const Engine& engine);
  std::vector<Kept> kept_;  // by machine id
  size_t written_ = 0;
  std::string objects_;  // the list of objects as JSON text
  uint64_t objectsKey_ = 0;
  bool objectsWritten_ = false;
};

/// A page's selection: {"machine":{"id","actions":[{"type","finished"}]},"object":DUMP}.
Json watchJson(const Recorder& recorder, Engine& engine, PageCursor& page);

/// The text of a batch as it is built. Pieces are copied in without a check per character; the
/// buffer is kept from batch to batch, so building one allocates nothing once it has grown.
class BatchText {
public:
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  char back() const { return buf_[size_ - 1]; }
  void pop_back() { --size_; }
  void truncate(size_t n) { size_ = n; }
  /// Counts `n` characters written where room() pointed.
  void advance(size_t n) { size_ += n; }
  /// Makes room for `n` more characters and returns where they go.
  [[gnu::always_inline]] char* room(size_t n) {
    if (size_ + n > buf_.size()) [[unlikely]]
      grow(n);
    return buf_.data() + size_;
  }
  template <size_t N>
  void lit(const char (&s)[N]) {
    std::memcpy(room(N - 1), s, N - 1);
    size_ += N - 1;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  void num(long long v);
  void real(double v);
  /// `s` as a JSON string: as it is between quotes when it is plain ASCII, else through
  /// nlohmann-json.
  void quoted(std::string_view s);
  std::string str() const { return std::string(buf_.data(), size_); }

private:
  [[gnu::noinline]] void grow(size_t n);
  std::vector<char> buf_;
  size_t size_ = 0;
};

/// Builds batches: what changed since a page's last batch, as one JSON object (or nothing at all).
class BatchWriter {
public:
  static constexpr uint64_t kWatchEvery = 4;  ///< batches per dump of a page's watch

  /// The page's next batch: "full" (its first), "status" when it changed, "active" (the
  /// machines whose state changed), "timeline" and "dropped", and "watch" (every kWatchEvery
  /// batches, and at once after a control request). None when there is nothing to send.
  std::optional<std::string> batch(PageCursor& page, const Recorder& recorder, Engine& engine,
                                   const RunStatus& status, uint64_t controls);

private:
  void key(std::string_view k);
  void appendStatus(const RunStatus& s);
  void appendActive(const PageCursor& page, const Recorder& r, bool full);
  void appendTimeline(PageCursor& page, const Recorder& r, bool full);
  bool appendEntry(const Recorder& r, uint64_t seq);
  void appendEvent(const Recorder& r, int machine, int event);
  void appendSender(const Recorder& r, const Recorder::Sender& s);
  std::string_view bare(const Recorder& r, long long i);
  /// Name `i` of the recorder as JSON text (quoted once, then kept); "null" for -1.
  std::string_view name(const Recorder& r, long long i);

  BatchText out_;                   // the batch being built
  std::vector<std::string> names_;  // the recorder's names as JSON text, by name index
  std::string watchText_;           // a page's selected machine and object, as JSON text
};

}  // namespace swkit::live_page
