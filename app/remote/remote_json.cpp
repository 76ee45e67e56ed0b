#include "app/remote/remote_json.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <nlohmann/json.hpp>

namespace corvane {

namespace {

// Written and read as is by the general writer and reader: printable ASCII but the quote and
// the backslash.
inline bool isPlainByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7e && u != '"' && u != '\\';
}

// Nonzero when one of the eight bytes in x is not plain.
inline std::uint64_t unplainBytes(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const std::uint64_t below = (x - ones * 0x20) & ~x & highs;  // a byte under 0x20
  const std::uint64_t above = ((x + ones) | x) & highs;        // a byte of 0x7f or more
  const std::uint64_t q = x ^ (ones * '"'), b = x ^ (ones * '\\');
  return below | above | ((q - ones) & ~q & highs) | ((b - ones) & ~b & highs);
}

inline std::uint64_t word(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// How many bytes from `from` on are plain, a word at a time: a chunk's text is tens of
// kilobytes, and this runs over every byte of every frame.
std::size_t plainRun(std::string_view text, std::size_t from) {
  const char* p = text.data();
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes a compare: as signed bytes, everything from 0x80 up is below 0x20 too.
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7f), quote = _mm_set1_epi8('"'),
                backslash = _mm_set1_epi8('\\');
  auto unplain = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    return _mm_movemask_epi8(bad);
  };
  for (; i + 64 <= text.size(); i += 64)
    if (unplain(p + i) | unplain(p + i + 16) | unplain(p + i + 32) | unplain(p + i + 48)) break;
  for (; i + 16 <= text.size(); i += 16)
    if (const int mask = unplain(p + i)) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) - from;
#endif
  for (; i + 32 <= text.size(); i += 32)
    if (unplainBytes(word(p + i)) | unplainBytes(word(p + i + 8)) | unplainBytes(word(p + i + 16)) |
        unplainBytes(word(p + i + 24)))
      break;
  for (; i + 8 <= text.size(); i += 8)
    if (unplainBytes(word(p + i))) break;
  while (i < text.size() && isPlainByte(text[i])) ++i;
  return i - from;
}

bool isPlainText(std::string_view text) { return plainRun(text, 0) == text.size(); }

// Reads only what it can read exactly as the general reader would; anything else (escapes,
// non-ASCII, reals, huge integers, duplicate keys, deep nesting, any error) gives up, and the
// caller asks the general reader instead.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : _s(text) {}

  std::optional<Json> read() {
    Json value;
    if (!value_(value, 0)) return std::nullopt;
    skipSpace();
    if (_i != _s.size()) return std::nullopt;
    return value;
  }

 private:
  // Far below json::kMaxDepth: a deeper text is the general reader's to refuse.
  static constexpr int kDepth = 64;

  void skipSpace() {
    while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r')) ++_i;
  }

  bool literal(std::string_view word) {
    if (_s.substr(_i, word.size()) != word) return false;
    _i += word.size();
    return true;
  }

  bool text(std::string& out) {
    // _s[_i] is the opening quote.
    const std::size_t start = ++_i;
    _i += plainRun(_s, _i);
    if (_i >= _s.size() || _s[_i] != '"') return false;
    out.assign(_s.data() + start, _i - start);
    ++_i;
    return true;
  }

  bool integer(Json& out) {
    const bool negative = _s[_i] == '-';
    if (negative) ++_i;
    const std::size_t start = _i;
    std::uint64_t v = 0;
    while (_i < _s.size() && _s[_i] >= '0' && _s[_i] <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(_s[_i] - '0');
      ++_i;
    }
    const std::size_t digits = _i - start;
    // 18 digits always fit; leading zeros, "-0", reals and exponents are the general reader's.
    if (digits == 0 || digits > 18 || (digits > 1 && _s[start] == '0') || (negative && v == 0)) return false;
    if (_i < _s.size() && (_s[_i] == '.' || _s[_i] == 'e' || _s[_i] == 'E')) return false;
    if (negative)
      out = Json(-static_cast<std::int64_t>(v));
    else
      out = Json(v);
    return true;
  }

  bool value_(Json& out, int depth) {
    skipSpace();
    if (_i >= _s.size()) return false;
    const char c = _s[_i];
    if (c == '"') {
      std::string s;
      if (!text(s)) return false;
      out = Json(std::move(s));
      return true;
    }
    if (c == '{') return object(out, depth + 1);
    if (c == '[') return array(out, depth + 1);
    if (c == '-' || (c >= '0' && c <= '9')) return integer(out);
    if (literal("true")) return out = Json(true), true;
    if (literal("false")) return out = Json(false), true;
    if (literal("null")) return out = Json(nullptr), true;
    return false;
  }

  bool object(Json& out, int depth) {
    if (depth > kDepth) return false;
    ++_i;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skipSpace();
    if (_i < _s.size() && _s[_i] == '}') {
      ++_i;
      return true;
    }
    for (;;) {
      skipSpace();
      if (_i >= _s.size() || _s[_i] != '"') return false;
      std::string key;
      if (!text(key)) return false;
      skipSpace();
      if (_i >= _s.size() || _s[_i] != ':') return false;
      ++_i;
      Json member;
      if (!value_(member, depth)) return false;
      if (!members.emplace(std::move(key), std::move(member)).second) return false;
      skipSpace();
      if (_i >= _s.size()) return false;
      if (_s[_i] == ',') {
        ++_i;
        continue;
      }
      if (_s[_i] != '}') return false;
      ++_i;
      return true;
    }
  }

  bool array(Json& out, int depth) {
    if (depth > kDepth) return false;
    ++_i;
    out = Json::array();
    skipSpace();
    if (_i < _s.size() && _s[_i] == ']') {
      ++_i;
      return true;
    }
    for (;;) {
      Json element;
      if (!value_(element, depth)) return false;
      out.push_back(std::move(element));
      skipSpace();
      if (_i >= _s.size()) return false;
      if (_s[_i] == ',') {
        ++_i;
        continue;
      }
      if (_s[_i] != ']') return false;
      ++_i;
      return true;
    }
  }

  std::string_view _s;
  std::size_t _i = 0;
};

}  // namespace

void appendRemoteJsonText(std::string& out, std::string_view text) {
  if (!isPlainText(text)) {
    out += json::dump(Json(std::string(text)));
    return;
  }
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  out.append(text);
  out += '"';
}

void appendRemoteJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        appendRemoteJsonText(out, key);
        out += ':';
        appendRemoteJson(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        appendRemoteJson(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      appendRemoteJsonText(out, value.get_ref<const std::string&>());
      return;
    default:
      out += json::dump(value);
      return;
  }
}

std::string dumpRemoteJson(const Json& value) {
  std::string out;
  appendRemoteJson(out, value);
  return out;
}

std::optional<Json> parseRemoteJson(std::string_view text) {
  if (auto plain = PlainReader(text).read()) return plain;
  return json::parse(text);
}

}  // namespace corvane
