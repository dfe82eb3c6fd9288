#include "platform/engine/bounded_json.hpp"

#include <simdjson.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace swkit {

namespace {

/// Builds the document from the parser's events (as the library's own builder does) and keeps
/// the stack of open arrays and objects, which gives the depth and, on a refusal, the path.
class BoundedBuilder {
public:
  BoundedBuilder(Json& root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

  bool null() { return place(nullptr); }
  bool boolean(bool v) { return place(v); }
  bool number_integer(Json::number_integer_t v) { return place(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return place(v); }
  bool string(std::string& v) { return place(std::move(v)); }
  bool binary(Json::binary_t& v) { return place(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool key(std::string& k) {
    Level& top = open_.back();
    // A repeated key keeps its place and takes the later value, as the library's own parse does.
    auto at = top.node->get_ref<Json::object_t&>().emplace(std::move(k), nullptr).first;
    at->second = nullptr;
    slot_ = &at->second;
    top.key = &at->first;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

private:
  struct Level {
    Json* node;
    // An object's current member: its key in the object, which does not move while the member's
    // value is being built (the object takes no other member meanwhile).
    const std::string* key = nullptr;
  };

  Json* put(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *open_.back().node;
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  template <class V>
  bool place(V&& v) {
    put(Json(std::forward<V>(v)));
    return true;
  }
  bool open(Json::value_t type) {
    Json* node = put(Json(type));
    if (static_cast<int>(open_.size()) >= maxDepth_) throw JsonNestingError(pathOfLast(), maxDepth_);
    open_.push_back({node});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  /// The path of the value placed last: each open level's member or last index.
  std::string pathOfLast() const {
    std::string p;
    for (const Level& l : open_) {
      p += '/';
      p += l.node->is_array() ? std::to_string(l.node->size() - 1) : *l.key;
    }
    return p;
  }

  Json& root_;
  const int maxDepth_;
  std::vector<Level> open_;
  Json* slot_ = nullptr;  // where an object's next member value goes
};

// ---- the fast reader --------------------------------------------------------------------------

static_assert(kJsonReadPadding >= simdjson::SIMDJSON_PADDING);

/// Json of a value of the fast reader's tree, as the library's parser would build it: a
/// non-negative integer is unsigned and a negative one signed, as its parser gives them.
Json toJson(simdjson::dom::element e);

Json toJson(simdjson::dom::array a) {
  Json j = Json::array();
  auto& items = j.get_ref<Json::array_t&>();
  items.reserve(a.size());
  for (simdjson::dom::element x : a) items.push_back(toJson(x));
  return j;
}

/// An object's members as they are read: a repeated key keeps its first place and takes the
/// later value, as parseBoundedJson does. The members go straight into the object's list (the
/// map's own emplace looks each key up); a larger object finds a repeated key through a hash.
class MemberList {
public:
  MemberList(Json& object, size_t expected)
      : members_(static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>())),
        hashed_(expected > kScanned) {
    members_.reserve(expected);
    if (hashed_) at_.reserve(expected);
  }
  void put(std::string_view key, Json&& value) {
    Json* earlier = nullptr;
    if (hashed_) {
      auto [it, fresh] = at_.try_emplace(key, members_.size());
      if (!fresh) earlier = &members_[it->second].second;
    } else {
      for (auto& m : members_)
        if (m.first == key) earlier = &m.second;
    }
    if (earlier)
      *earlier = std::move(value);
    else
      members_.emplace_back(std::string(key), std::move(value));
  }

private:
  static constexpr size_t kScanned = 16;  // smaller objects look for a repeated key by scanning
  Json::object_t::Container& members_;
  bool hashed_;
  std::unordered_map<std::string_view, size_t> at_;
};

Json toJson(simdjson::dom::object o) {
  Json j = Json::object();
  MemberList members(j, o.size());
  for (simdjson::dom::key_value_pair kv : o) members.put(kv.key, toJson(kv.value));
  return j;
}

Json toJson(simdjson::dom::element e) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::ARRAY:
      return toJson(simdjson::dom::array(e));
    case T::OBJECT:
      return toJson(simdjson::dom::object(e));
    case T::INT64: {
      const std::int64_t v = int64_t(e);
      return v >= 0 ? Json(static_cast<Json::number_unsigned_t>(v))
                    : Json(static_cast<Json::number_integer_t>(v));
    }
    case T::UINT64:
      return Json(static_cast<Json::number_unsigned_t>(uint64_t(e)));
    case T::DOUBLE:
      return Json(static_cast<Json::number_float_t>(double(e)));
    case T::STRING:
      return Json(std::string(std::string_view(e)));
    case T::BOOL:
      return Json(bool(e));
    case T::NULL_VALUE:
      break;
  }
  return Json(nullptr);
}

}  // namespace

struct JsonReader::State {
  simdjson::dom::parser parser;
  std::string copy;  // the text, when it came without room past its end
  simdjson::dom::element root;
  bool held = false;
  std::vector<simdjson::dom::element> heldBack;  // the held-back array's elements, in order
};

JsonReader::JsonReader() : state_(std::make_unique<State>()) {}
JsonReader::~JsonReader() = default;

bool JsonReader::read(std::string_view text, std::size_t capacity, int maxDepth) {
  State& s = *state_;
  s.held = false;
  s.heldBack.clear();
  if (s.parser.allocate(text.size(), static_cast<size_t>(maxDepth)) != simdjson::SUCCESS) return false;
  if (capacity < text.size() + simdjson::SIMDJSON_PADDING) {
    // (A std::string with room rather than simdjson's padded_string, whose buffer is allocated
    // and freed by different functions.)
    s.copy.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    s.copy.assign(text);
    text = s.copy;
  }
  return s.parser.parse(text.data(), text.size(), false).get(s.root) == simdjson::SUCCESS;
}

Json JsonReader::document() const { return toJson(state_->root); }

Json JsonReader::documentHoldingBack(std::string_view key) {
  State& s = *state_;
  s.held = false;
  simdjson::dom::object top;
  if (s.root.get(top) != simdjson::SUCCESS) return document();
  // The member's last occurrence is its value, as for any repeated key.
  simdjson::dom::element last;
  bool found = false;
  for (simdjson::dom::key_value_pair kv : top)
    if (kv.key == key) {
      last = kv.value;
      found = true;
    }
  simdjson::dom::array items;
  if (!found || last.get(items) != simdjson::SUCCESS) return document();
  s.held = true;
  s.heldBack.clear();
  s.heldBack.reserve(items.size());
  for (simdjson::dom::element x : items) s.heldBack.push_back(x);
  Json j = Json::object();
  MemberList members(j, top.size());
  for (simdjson::dom::key_value_pair kv : top)
    members.put(kv.key, kv.key == key ? Json::array() : toJson(kv.value));
  return j;
}

bool JsonReader::held() const { return state_->held; }
std::size_t JsonReader::heldBack() const { return state_->held ? state_->heldBack.size() : 0; }
Json JsonReader::element(std::size_t i) const { return toJson(state_->heldBack.at(i)); }

JsonNestingError::JsonNestingError(std::string where, int bound)
    : std::runtime_error(fmt::format("{}: nests deeper than {} levels of arrays and objects",
                                     where.empty() ? "/" : where, bound)),
      path(std::move(where)),
      limit(bound) {}

Json parseBoundedJson(std::string_view text, int maxDepth) {
  {
    JsonReader fast;
    if (fast.read(text, text.size(), maxDepth)) return fast.document();
  }
  // What the fast reader refuses, the library's parser reads: the document or its exact error.
  Json doc;
  BoundedBuilder builder(doc, maxDepth);
  Json::sax_parse(text, &builder);
  return doc;
}

}  // namespace swkit
