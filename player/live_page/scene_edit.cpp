/*
 * Edits a scene's JSON as text, so that the bytes outside an edit keep their spacing and order.
 * JsonSpans scans the text once into a flat list of nodes that hold the byte range of each value
 * and member name. SceneText resolves a pointer to a node, works out the new bytes from the
 * spacing of the neighbours, and hands one range to splice(), which scans the result again. Node
 * references and offsets describe the text before that splice, so they must not be used after it;
 * an operation with two edits, such as a move, looks its nodes up afresh.
 */
#include "player/live_page/scene_edit.hpp"

#include <algorithm>

#include "platform/engine/bounded_json.hpp"

namespace swkit::live_page {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view t, size_t& at) {
  while (at < t.size() && isSpace(t[at])) ++at;
}

[[noreturn]] void fault(size_t at, std::string_view what) {
  throw SceneTextError("malformed JSON at byte " + std::to_string(at) + ": " + std::string(what));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// Past the string that opens at `at` (its quote).
size_t skipString(std::string_view t, size_t at) {
  // Kept so that a string without an end is reported at its opening quote, not at the end of the
  // text.
  const size_t start = at++;
  while (at < t.size()) {
    const char c = t[at];
    if (c == '"') return at + 1;
    // The cast matters where char is signed: the bytes of a UTF-8 sequence would be negative there
    // and pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20) fault(at, "a control character in a string");
    if (c == '\\') {
      // A backslash as the last byte has nothing to escape; leaving the loop reports the string as
      // unended.
      if (at + 1 >= t.size()) break;
      const char e = t[at + 1];
      if (e == 'u') {
        for (size_t k = 2; k < 6; ++k)
          if (at + k >= t.size() || !isHex(t[at + k])) fault(at, "a \\u escape needs four hex digits");
        at += 6;
        continue;
      }
      if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) fault(at, "an unknown escape");
      at += 2;
      continue;
    }
    ++at;
  }
  fault(start, "a string that does not end");
}

// Returns the offset just past the number. A leading 0 ends the integer part, so for 012 this
// stops after the 0 and the caller faults on the 1, where it expects a separator or the end.
size_t skipNumber(std::string_view t, size_t at) {
  const size_t start = at;
  if (at < t.size() && t[at] == '-') ++at;
  if (at < t.size() && t[at] == '0') {
    ++at;
  } else if (at < t.size() && isDigit(t[at])) {
    while (at < t.size() && isDigit(t[at])) ++at;
  } else {
    fault(start, "expected a value");
  }
  if (at < t.size() && t[at] == '.') {
    ++at;
    if (at >= t.size() || !isDigit(t[at])) fault(at, "expected a digit");
    while (at < t.size() && isDigit(t[at])) ++at;
  }
  if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
    ++at;
    if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
    if (at >= t.size() || !isDigit(t[at])) fault(at, "expected a digit");
    while (at < t.size() && isDigit(t[at])) ++at;
  }
  return at;
}

// Decodes one pointer step in a single pass, so a decoded character is not read again: ~01 gives
// ~1, not a slash. A ~ before any other character stays as it is.
std::string unescapeStep(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~' && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '1')) {
      out += s[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool multiLine(std::string_view t, size_t begin, size_t end) {
  return t.substr(begin, end - begin).find('\n') != std::string_view::npos;
}

// Bytes that are not valid UTF-8 become the replacement character; the default error handler would
// throw instead.
std::string quoted(const std::string& s) {
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// ---- the scanner ------------------------------------------------------------------------------

JsonSpans::JsonSpans(std::string_view text) {
  // The root is node 0, because value() adds a node for itself before it reads its children;
  // find() starts from there.
  size_t at = 0;
  skipSpace(text, at);
  value(text, at, 0);
  skipSpace(text, at);
  if (at != text.size()) fault(at, "text after the value");
}

// Reads the value at `at`, moves `at` just past it and returns its node index. It calls itself for
// each item, so a container comes before its contents in nodes_. The caller fills in the parent
// and the key.
size_t JsonSpans::value(std::string_view t, size_t& at, int depth) {
  if (at >= t.size()) fault(at, "expected a value");
  const size_t self = nodes_.size();
  nodes_.emplace_back();
  // An array element and the root have no name, so their key range is empty and sits at the value.
  // That lets the editing code take keyBegin as the start of any item.
  nodes_[self].begin = nodes_[self].keyBegin = nodes_[self].keyEnd = at;
  const char c = t[at];
  auto literal = [&](std::string_view word, Kind k) {
    if (t.substr(at, word.size()) != word) fault(at, "expected a value");
    at += word.size();
    // The node is reached by index each time, since reading a nested value grows nodes_ and may
    // move its elements.
    nodes_[self].kind = k;
  };
  if (c == '{' || c == '[') {
    // Bounds the recursion. The root has depth 0, so at most kJsonMaxDepth containers can be open
    // at once.
    if (depth >= kJsonMaxDepth)
      fault(at, "nested more than " + std::to_string(kJsonMaxDepth) + " levels deep");
    const bool object = c == '{';
    const char close = object ? '}' : ']';
    nodes_[self].kind = object ? Kind::Object : Kind::Array;
    ++at;
    skipSpace(t, at);
    // An empty container is settled here, so the loop below can demand an item each time round; in
    // [1,] the bracket after the comma is then refused as a missing value.
    if (at < t.size() && t[at] == close) {
      ++at;
    } else {
      for (;;) {
        size_t keyBegin = at, keyEnd = at;
        std::string key;
        if (object) {
          if (at >= t.size() || t[at] != '"') fault(at, "expected a member's name");
          keyEnd = skipString(t, at);
          // Decoding the name lets find() and the duplicate checks compare names however they are
          // escaped in the text.
          key = Json::parse(t.substr(keyBegin, keyEnd - keyBegin)).get<std::string>();
          at = keyEnd;
          skipSpace(t, at);
          if (at >= t.size() || t[at] != ':') fault(at, "expected ':'");
          ++at;
          skipSpace(t, at);
        }
        const size_t item = value(t, at, depth + 1);
        // Taken only after the recursive call, which may have moved the nodes.
        Node& n = nodes_[item];
        n.parent = self;
        if (object) {
          n.keyBegin = keyBegin;
          n.keyEnd = keyEnd;
          n.key = std::move(key);
        }
        nodes_[self].items.push_back(item);
        skipSpace(t, at);
        if (at < t.size() && t[at] == ',') {
          ++at;
          skipSpace(t, at);
          continue;
        }
        if (at < t.size() && t[at] == close) {
          ++at;
          break;
        }
        fault(at, object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  } else if (c == '"') {
    at = skipString(t, at);
    nodes_[self].kind = Kind::String;
  } else if (c == 't') {
    literal("true", Kind::Bool);
  } else if (c == 'f') {
    literal("false", Kind::Bool);
  } else if (c == 'n') {
    literal("null", Kind::Null);
  } else {
    at = skipNumber(t, at);
    nodes_[self].kind = Kind::Number;
  }
  nodes_[self].end = at;
  return self;
}

// Walks the pointer one step at a time from the root and returns the node index, or npos when a
// step leads nowhere. An empty pointer is the root. For /a/1 it takes member a, then that array's
// second element.
size_t JsonSpans::find(std::string_view pointer) const {
  size_t at = 0;
  if (pointer.empty()) return at;
  if (pointer.front() != '/') return npos;
  size_t from = 1;
  for (;;) {
    size_t to = pointer.find('/', from);
    if (to == std::string_view::npos) to = pointer.size();
    const std::string step = unescapeStep(pointer.substr(from, to - from));
    const Node& n = nodes_[at];
    size_t next = npos;
    if (n.kind == Kind::Object) {
      for (size_t i : n.items)
        if (nodes_[i].key == step) {
          // When a name occurs twice in an object, the first one is found.
          next = i;
          break;
        }
    } else if (n.kind == Kind::Array && !step.empty() && step.size() < 10 &&
               std::all_of(step.begin(), step.end(), isDigit) && (step.size() == 1 || step[0] != '0')) {
      // At most nine digits get here, so the conversion cannot overflow. An index with a leading
      // zero, such as 01, matches nothing.
      const size_t k = std::stoul(step);
      if (k < n.items.size()) next = n.items[k];
    }
    if (next == npos) return npos;
    at = next;
    if (to == pointer.size()) return at;
    from = to + 1;
  }
}

// Escapes the step so that find() reads it back as one: a/b under the base /x gives /x/a~1b.
std::string pointerTo(std::string_view base, std::string_view step) {
  std::string out(base);
  out += '/';
  for (char c : step) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string pointerTo(std::string_view base, size_t index) { return pointerTo(base, std::to_string(index)); }

// ---- the text ---------------------------------------------------------------------------------

SceneText::SceneText(std::string text) : text_(std::move(text)), spans_(text_) {
  // One CRLF anywhere makes CRLF the line ending of the lines added later.
  eol_ = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  size_t spaces = 0;
  // Finds the indentation unit. The first line that starts with a tab settles it; otherwise it is
  // the smallest run of leading spaces, so lines indented by 4, 2 and 6 give 2. Text with no
  // indented line gets two spaces. A JSON string cannot hold a raw newline, so no string contents
  // are measured.
  for (size_t at = text_.find('\n'); at != std::string::npos && unit_.empty();
       at = text_.find('\n', at + 1)) {
    if (at + 1 < text_.size() && text_[at + 1] == '\t') unit_ = "\t";
    size_t n = 0;
    while (at + 1 + n < text_.size() && text_[at + 1 + n] == ' ') ++n;
    if (n > 0 && (spaces == 0 || n < spaces)) spaces = n;
  }
  if (unit_.empty()) unit_ = std::string(spaces ? spaces : 2, ' ');
}

size_t SceneText::at(std::string_view pointer) const {
  const size_t i = spans_.find(pointer);
  if (i == JsonSpans::npos) throw SceneTextError("the scene has nothing at " + std::string(pointer));
  return i;
}

// The view points into text_, so it lasts only until the next edit.
std::string_view SceneText::raw(std::string_view pointer) const {
  const JsonSpans::Node& n = spans_.node(at(pointer));
  return std::string_view(text_).substr(n.begin, n.end - n.begin);
}

// Puts `with` in place of the bytes from begin up to end; equal offsets insert. `with` may point
// into text_, since the new text is built before the old one is replaced.
void SceneText::splice(size_t begin, size_t end, std::string_view with) {
  std::string next = text_.substr(0, begin);
  next += with;
  next.append(text_, end, std::string::npos);
  JsonSpans spans(next);  // an edit that would leave the text malformed changes nothing
  text_ = std::move(next);
  spans_ = std::move(spans);
}

// Whether the first item of an empty container gets a line of its own. It does in the root or when
// the item itself spans lines; a plain value elsewhere stays inline, and a nested container
// depends on where its holder starts.
bool SceneText::expands(size_t container, bool itemIsContainer, bool itemSpansLines) const {
  const JsonSpans::Node& c = spans_.node(container);
  if (c.parent == JsonSpans::npos || itemSpansLines) return true;
  if (!itemIsContainer) return false;
  // Its items go on lines of their own when it starts a line of its own (its key does).
  size_t at = c.keyBegin;
  while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t' || text_[at - 1] == '\r')) --at;
  return at == 0 || text_[at - 1] == '\n';
}

std::string SceneText::lineIndent(size_t offset) const {
  // Searching from offset - 1 finds the newline before the offset, even when the offset is itself
  // at a newline.
  size_t start = text_.rfind('\n', offset == 0 ? 0 : offset - 1);
  start = start == std::string::npos ? 0 : start + 1;
  size_t end = start;
  while (end < text_.size() && (text_[end] == ' ' || text_[end] == '\t')) ++end;
  return text_.substr(start, end - start);
}

// Opens up one level only: each item on its own line one unit deeper than `indent`, the closing
// bracket at `indent`. The opening bracket gets no indentation, because the caller puts it after a
// key or at a place already indented.
std::string SceneText::formatPretty(const Json& value, const std::string& indent,
                                    const std::string& colon) const {
  if (!value.is_structured() || value.empty())
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string inner = indent + unit_;
  std::string out(1, value.is_object() ? '{' : '[');
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    out += first ? "" : ",";
    first = false;
    out += eol_ + inner;
    if (value.is_object()) out += quoted(it.key()) + colon;
    // Nested values go on one line: a scene's parameters are short.
    out += format(*it, inner, JsonSpans::npos, Layout::Compact);
  }
  out += eol_ + indent + (value.is_object() ? '}' : ']');
  return out;
}

// Writes a value in the style of `sibling`, or with default spacing when that is npos. Auto
// spreads the value over lines only when the sibling spans lines; without a sibling it stays on
// one line.
std::string SceneText::format(const Json& value, const std::string& indent, size_t sibling,
                              Layout layout) const {
  std::string colon = ": ";
  bool pretty = layout == Layout::Pretty;
  if (sibling != JsonSpans::npos) {
    const JsonSpans::Node& s = spans_.node(sibling);
    if (layout == Layout::Auto) pretty = multiLine(text_, s.begin, s.end);
    if (s.kind == JsonSpans::Kind::Object && !s.items.empty()) {
      const JsonSpans::Node& m = spans_.node(s.items.front());
      // The text between a name and its value, so the colon keeps the spaces around it.
      colon = text_.substr(m.keyEnd, m.begin - m.keyEnd);
    }
  }
  if (pretty) return formatPretty(value, indent, colon);
  if (!value.is_structured() || value.empty())
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // On one line: spaced as the sibling is ({ "a": 1, "b": 2 } or {"a":1,"b":2}).
  std::string pad = value.is_object() ? " " : "", comma = ", ";
  if (sibling != JsonSpans::npos) {
    const JsonSpans::Node& s = spans_.node(sibling);
    if (s.kind == JsonSpans::Kind::Object && !s.items.empty())
      pad = text_.substr(s.begin + 1, spans_.node(s.items.front()).keyBegin - s.begin - 1);
    // The separator is copied from between the first two items. A sibling {"a":1,"b":2} gives an
    // empty pad and a bare comma, so a new object comes out as {"x":3,"y":4}.
    if (s.items.size() >= 2) {
      const size_t from = spans_.node(s.items[0]).end;
      comma = text_.substr(from, spans_.node(s.items[1]).keyBegin - from);
    }
    // A sibling spread over lines has newlines in its spacing, which would break up a value that
    // was asked for on one line.
    if (pad.find('\n') != std::string::npos) pad = " ";
    if (comma.find('\n') != std::string::npos) comma = ", ";
  }
  std::string out = value.is_object() ? "{" + pad : "[";
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    out += first ? "" : comma;
    first = false;
    if (value.is_object()) out += quoted(it.key()) + colon;
    out += format(*it, indent, JsonSpans::npos, Layout::Compact);
  }
  out += value.is_object() ? pad + "}" : "]";
  return out;
}

// Only the value's bytes change; its name and colon stay. The new value is spread over lines only
// if the old one was and it is itself an object or array.
void SceneText::replace(std::string_view pointer, const Json& value) {
  const JsonSpans::Node& n = spans_.node(at(pointer));
  const bool pretty = multiLine(text_, n.begin, n.end) && value.is_structured();
  splice(n.begin, n.end,
         format(value, lineIndent(n.begin), JsonSpans::npos, pretty ? Layout::Pretty : Layout::Compact));
}

void SceneText::insert(std::string_view container, size_t index, const std::string& key, const Json& value,
                       Layout layout) {
  const JsonSpans::Node& c = spans_.node(at(container));
  // The item is written like its first sibling, at the indentation of the place it goes.
  const size_t sibling = c.items.empty() ? JsonSpans::npos : c.items.front();
  std::string indent;
  if (c.items.empty()) {
    const bool nested = value.is_structured() && !value.empty();
    // Asks the same question as insertRaw() will, so that the indentation used inside the value
    // matches the line it lands on.
    const bool lines = expands(at(container), nested, nested && layout == Layout::Pretty);
    indent = lines ? lineIndent(c.begin) + unit_ : lineIndent(c.begin);
  } else {
    // An index past the end means appending, so the last item lends its indentation.
    const JsonSpans::Node& near = spans_.node(c.items[std::min(index, c.items.size() - 1)]);
    indent = lineIndent(near.keyBegin);
  }
  insertRaw(container, index, key, format(value, indent, sibling, layout));
}

// Places `raw` as it stands, before item `index` or at the end when the index is too large. An
// array takes an empty key; an object refuses a name it already has, as find() would reach only
// the first of the two.
void SceneText::insertRaw(std::string_view container, size_t index, const std::string& key,
                          std::string_view raw) {
  const JsonSpans::Node& c = spans_.node(at(container));
  const bool object = c.kind == JsonSpans::Kind::Object;
  if (!object && c.kind != JsonSpans::Kind::Array)
    throw SceneTextError(std::string(container) + " is not an array or an object");
  if (object) {
    for (size_t i : c.items)
      if (spans_.node(i).key == key) throw SceneTextError("\"" + key + "\" is there already");
  } else if (!key.empty()) {
    throw SceneTextError(std::string(container) + " is an array: its elements have no names");
  }
  std::string item;
  if (object) {
    std::string colon = ": ";
    if (!c.items.empty()) {
      const JsonSpans::Node& m = spans_.node(c.items.front());
      colon = text_.substr(m.keyEnd, m.begin - m.keyEnd);
    }
    item = quoted(key) + colon;
  }
  item += raw;
  const size_t n = c.items.size();
  auto start = [&](size_t k) { return spans_.node(c.items[k]).keyBegin; };
  // What separates items: the text between two siblings (the comma and the spaces around it), or
  // with a single sibling a comma and the spaces after the bracket.
  auto separator = [&]() -> std::string {
    if (n >= 2) {
      const size_t from = spans_.node(c.items[n - 2]).end;
      return text_.substr(from, start(n - 1) - from);
    }
    // For { "a": 1 } this is a comma and one space; when the item is on its own line, it is a
    // comma, the newline and the indentation.
    return "," + text_.substr(c.begin + 1, start(0) - c.begin - 1);
  };
  if (n == 0) {
    // More than two characters tells a container with contents from {} or [].
    const bool nested = raw.size() > 2 && (raw.front() == '{' || raw.front() == '[');
    const bool lines = expands(at(container), nested, raw.find('\n') != std::string_view::npos);
    const std::string outer = lineIndent(c.begin);
    const std::string pad = lines ? eol_ + outer + unit_ : (object ? " " : "");
    const std::string close = lines ? eol_ + outer : (object ? " " : "");
    // Replaces everything between the brackets, so blanks left inside an empty container do not
    // add to the new padding.
    splice(c.begin + 1, c.end - 1, pad + item + close);
    return;
  }
  const std::string sep = separator();
  if (index >= n) {
    const size_t end = spans_.node(c.items[n - 1]).end;
    // The separator goes before the item here, and the space ahead of the closing bracket stays
    // where it was.
    splice(end, end, sep + item);
  } else {
    // The new item takes over the old one's place and the separator follows it: 9 put at index 0
    // of [1, 2] gives [9, 1, 2].
    splice(start(index), start(index), item + sep);
  }
}

void SceneText::renameKey(std::string_view pointer, const std::string& key) {
  const size_t i = at(pointer);
  const JsonSpans::Node& x = spans_.node(i);
  if (x.parent == JsonSpans::npos || spans_.node(x.parent).kind != JsonSpans::Kind::Object)
    throw SceneTextError(std::string(pointer) + " is not a member of an object");
  // The member itself is skipped, so renaming it to its present name is accepted.
  for (size_t k : spans_.node(x.parent).items)
    if (k != i && spans_.node(k).key == key) throw SceneTextError("\"" + key + "\" is there already");
  splice(x.keyBegin, x.keyEnd, quoted(key));
}

void SceneText::remove(std::string_view pointer) {
  const size_t i = at(pointer);
  const JsonSpans::Node& x = spans_.node(i);
  if (x.parent == JsonSpans::npos) throw SceneTextError("the whole scene cannot be removed");
  const JsonSpans::Node& c = spans_.node(x.parent);
  const size_t k = static_cast<size_t>(std::find(c.items.begin(), c.items.end(), i) - c.items.begin());
  const size_t n = c.items.size();
  // One separator must go with the item. An only item takes all between the brackets with it, an
  // earlier one the separator after it, and the last one the separator before it: [1, 2, 3]
  // without 2 is [1, 3], without 3 it is [1, 2].
  if (n == 1)
    splice(c.begin + 1, c.end - 1, "");
  else if (k + 1 < n)
    splice(x.keyBegin, spans_.node(c.items[k + 1]).keyBegin, "");
  else
    splice(spans_.node(c.items[k - 1]).end, x.end, "");
}

// `to` counts positions after the element has been taken out: in [a, b, c], moving /0 to 1 gives
// [b, a, c], and to 2 gives [b, c, a].
void SceneText::move(std::string_view pointer, size_t to) {
  const size_t i = at(pointer);
  const JsonSpans::Node& x = spans_.node(i);
  if (x.parent == JsonSpans::npos || spans_.node(x.parent).kind != JsonSpans::Kind::Array)
    throw SceneTextError(std::string(pointer) + " is not an element of an array");
  // The last slash always starts the final step, since a slash within a name is written ~1.
  const std::string container(pointer.substr(0, pointer.rfind('/')));
  const std::string raw = text_.substr(x.begin, x.end - x.begin);
  // Removing and inserting are two splices, so a failure in the second would lose the element.
  // Text and spans are restored together, because the spans are offsets into that very text.
  const std::string before = text_;
  const JsonSpans spansBefore = spans_;
  remove(pointer);
  try {
    insertRaw(container, to, {}, raw);
  } catch (...) {
    text_ = before;
    spans_ = spansBefore;
    throw;
  }
}

}  // namespace swkit::live_page
