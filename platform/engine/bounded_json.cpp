#include "platform/engine/bounded_json.hpp"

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

}  // namespace

JsonNestingError::JsonNestingError(std::string where, int bound)
    : std::runtime_error(fmt::format("{}: nests deeper than {} levels of arrays and objects",
                                     where.empty() ? "/" : where, bound)),
      path(std::move(where)),
      limit(bound) {}

Json parseBoundedJson(std::string_view text, int maxDepth) {
  Json doc;
  BoundedBuilder builder(doc, maxDepth);
  Json::sax_parse(text, &builder);
  return doc;
}

}  // namespace swkit
