#pragma once
// A scene file's text, edited as splices: every JSON value is found by its JSON pointer with the
// byte range it has in the text, and an edit replaces, inserts or removes exactly those bytes,
// so that everything it does not touch stays as it was, byte for byte (key order, spacing, tabs,
// CRLF line ends, escapes). An inserted member or element takes the separator its siblings have
// (the same line break and indentation, the same spacing after a colon); a value inserted into
// an empty container is indented one step deeper than the line the container opens on.
//
//   SceneText t(text);
//   t.replace("/objects/0/components/2/states/1/name", Json("Held"));
//   t.insert("/objects/0/components/2/states", SceneText::kEnd, {}, newState, SceneText::Layout::Pretty);
//   t.remove("/objects/0/components/2/states/0/actions/2");
//
// Each edit leaves the text valid JSON (the scanner reads it again after every splice). A
// pointer that names nothing, or a container of the wrong kind, is a SceneTextError and changes
// nothing.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/reflect.hpp"

namespace swkit::live_page {

class SceneTextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Where the JSON values of a text lie. Strict JSON (RFC 8259); nesting past kJsonMaxDepth is
/// refused, as the scene loader refuses it.
class JsonSpans {
public:
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
  struct Node {
    Kind kind = Kind::Null;
    size_t begin = 0, end = 0;  ///< the value's bytes
    size_t keyBegin = 0;        ///< a member: where its key's opening quote is (else begin)
    size_t keyEnd = 0;          ///< a member: just after its key's closing quote (else begin)
    size_t parent = SIZE_MAX;   ///< the container it is in (SIZE_MAX: the root)
    std::string key;            ///< a member: its key, unescaped
    std::vector<size_t> items;  ///< an array's elements or an object's members, in text order
  };
  /// Reads `text`; throws SceneTextError naming the byte offset of the first fault.
  explicit JsonSpans(std::string_view text);
  const Node& root() const { return nodes_[0]; }
  const Node& node(size_t i) const { return nodes_[i]; }
  /// The node a JSON pointer ("" the whole text, "/states/0/name") names; npos when none.
  size_t find(std::string_view pointer) const;
  static constexpr size_t npos = SIZE_MAX;

private:
  size_t value(std::string_view t, size_t& at, int depth);
  std::vector<Node> nodes_;
};

class SceneText {
public:
  static constexpr size_t kEnd = SIZE_MAX;  ///< insert after the last item
  /// How a new container value is written when it has no sibling to copy: on one line, or one
  /// member a line (Auto: as its first sibling is, on one line when it has none).
  enum class Layout { Auto, Compact, Pretty };

  explicit SceneText(std::string text);
  const std::string& text() const { return text_; }
  const JsonSpans& spans() const { return spans_; }

  /// The value at `pointer` becomes `value`.
  void replace(std::string_view pointer, const Json& value);
  /// Inserts `value` into the array or object at `container`: at position `index` (kEnd: last);
  /// an object's member is named `key` (a key it has already is a SceneTextError).
  void insert(std::string_view container, size_t index, const std::string& key, const Json& value,
              Layout layout = Layout::Auto);
  /// Inserts text that is already a JSON value, as it is (a moved element keeps its bytes).
  void insertRaw(std::string_view container, size_t index, const std::string& key, std::string_view raw);
  /// The member at `pointer` gets the name `key`, its value and place as they were (a name its
  /// object has already is a SceneTextError).
  void renameKey(std::string_view pointer, const std::string& key);
  /// Removes the member or element at `pointer`, with the comma that separated it.
  void remove(std::string_view pointer);
  /// Moves the element at `pointer` (in an array) to position `to` of the same array.
  void move(std::string_view pointer, size_t to);
  /// The bytes of the value at `pointer`.
  std::string_view raw(std::string_view pointer) const;

  /// "\r\n" when the text uses it, else "\n".
  const std::string& lineEnd() const { return eol_; }
  /// One step of indentation as the text uses it (a tab, or its smallest run of spaces; two
  /// spaces when nothing is indented).
  const std::string& indentStep() const { return unit_; }

private:
  size_t at(std::string_view pointer) const;
  void splice(size_t begin, size_t end, std::string_view with);
  /// `value` written for a place whose line is indented by `indent`; `sibling` (npos: none) is
  /// the item it is written like.
  std::string format(const Json& value, const std::string& indent, size_t sibling, Layout layout) const;
  std::string formatPretty(const Json& value, const std::string& indent, const std::string& colon) const;
  std::string lineIndent(size_t offset) const;
  /// Whether an item put into the empty `container` goes on a line of its own (and the closing
  /// bracket on the next): always in the whole text's value and for an item that spans lines;
  /// for an array or object item when the container starts a line of its own; never for a
  /// plain value ({ "STOP": "Holding" }).
  bool expands(size_t container, bool itemIsContainer, bool itemSpansLines) const;

  std::string text_;
  JsonSpans spans_;
  std::string eol_, unit_;
};

/// JSON pointer of `base` with one more step (escaped as RFC 6901 asks).
std::string pointerTo(std::string_view base, std::string_view step);
std::string pointerTo(std::string_view base, size_t index);

}  // namespace swkit::live_page
