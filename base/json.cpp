#include "base/json.h"

#include <nlohmann/json.hpp>

namespace corvane::json {

namespace {

// nlohmann's own tree builder with a depth limit in front of it: the same tree, and the same
// errors, as nlohmann's parse, but a container too deep stops the read before it is built.
class DepthLimitedTree {
 public:
  explicit DepthLimitedTree(Json& result) : _tree(result, true) {}
  bool tooDeep = false;

  bool null() { return _tree.null(); }
  bool boolean(bool v) { return _tree.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return _tree.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return _tree.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& text) { return _tree.number_float(v, text); }
  bool string(Json::string_t& v) { return _tree.string(v); }
  bool binary(Json::binary_t& v) { return _tree.binary(v); }
  bool start_object(std::size_t n) { return open() && _tree.start_object(n); }
  bool key(Json::string_t& k) { return _tree.key(k); }
  bool end_object() { return close() && _tree.end_object(); }
  bool start_array(std::size_t n) { return open() && _tree.start_array(n); }
  bool end_array() { return close() && _tree.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    return _tree.parse_error(position, token, e);  // throws it
  }

 private:
  bool open() {
    if (_depth == kMaxDepth) {
      tooDeep = true;
      return false;
    }
    ++_depth;
    return true;
  }
  bool close() {
    --_depth;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> _tree;
  std::size_t _depth = 0;
};

}  // namespace

std::string dump(const Json& value, Style style) {
  // nlohmann already writes doubles in shortest round-trip form with ".0" for whole values.
  return value.dump(style == Style::Indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

std::string tooDeepError() {
  return "nesting too deep: more than " + std::to_string(kMaxDepth) + " levels of arrays and objects";
}

std::optional<Json> parse(std::string_view text, std::string* error) {
  Json result;
  DepthLimitedTree tree(result);
  try {
    if (Json::sax_parse(text.begin(), text.end(), &tree)) return std::optional<Json>(std::move(result));
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  if (error) *error = tree.tooDeep ? tooDeepError() : std::string("unreadable JSON");
  return std::nullopt;
}

}  // namespace corvane::json
