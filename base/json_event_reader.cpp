#include "base/json_event_reader.h"
#include "base/utf8.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

using Sax = nlohmann::json_sax<Json>;
constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

// clang-format off
enum class Token {
  BeginArray, EndArray, BeginObject, EndObject, NameSeparator, ValueSeparator,
  True, False, Null, String, Unsigned, Integer, Float, End, Error
};
// clang-format on

// Bytes a string copies as they are: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The end of the run of plain bytes from p: eight bytes at a time while none of them is a
// quote, a backslash, a control character or part of a multi-byte sequence. Texts are most
// of a cue list, and most of their bytes are plain.
const char* plainRun(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t quote = v ^ (kOnes * '"');
    const std::uint64_t backslash = v ^ (kOnes * '\\');
    // A byte's high bit is set where it is zero (quote, backslash), below 0x20, or 0x80 and up.
    const std::uint64_t special =
        ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((v - kOnes * 0x20) & ~v) | v;
    if (const std::uint64_t found = special & kHighs) {
      // A flag can be false only above a true one (a borrow runs upwards), so the lowest is true.
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(found) / 8;
      break;
    }
    p += 8;
  }
  while (p < end && kPlain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlongs, no surrogates,
// nothing above U+10FFFF), or 0.
std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return len;
}

class Reader {
 public:
  Reader(std::string_view text, Sax& handler, JsonTextEvents* texts)
      : _begin(text.data()), _end(text.data() + text.size()), _p(_begin), _handler(handler), _texts(texts) {}

  bool run() {
    if (_p < _end && static_cast<unsigned char>(*_p) == 0xEF) {
      // A UTF-8 byte order mark is allowed at the very start, and nothing else beginning with 0xEF.
      if (_end - _p < 3 || static_cast<unsigned char>(_p[1]) != 0xBB || static_cast<unsigned char>(_p[2]) != 0xBF) {
        return fail(_p, "invalid BOM; must be 0xEF 0xBB 0xBF if given");
      }
      _p += 3;
    }
    return parse();
  }

 private:
  bool parse();
  // Compact text puts a separator right after most tokens: that one is read here, inline.
  Token next() {
    if (_p < _end) {
      if (*_p == ':') return separator(Token::NameSeparator);
      if (*_p == ',') return separator(Token::ValueSeparator);
    }
    return nextToken();
  }
  Token separator(Token token) {
    _tokenStart = _p++;
    return token;
  }
  Token nextToken();
  Token scanString();
  Token scanNumber();
  bool scanEscape(const char*& p);
  bool emitValue(Token token);
  bool emitKey();
  // The current text as the std::string that nlohmann's interface hands over.
  std::string& textString() {
    if (!_decoded) _text.assign(_view);
    return _text;
  }

  Token lexError(const char* at, const char* message) {
    _errorAt = at;
    _errorMessage = message;
    return Token::Error;
  }
  bool unexpected(Token token, const char* expected);
  bool fail(const char* at, const std::string& message) { return report(at, "syntax error - " + message); }
  bool tooDeep() { return report(_tokenStart, json::tooDeepError()); }
  bool report(const char* at, const std::string& message);

  const char* const _begin;
  const char* const _end;
  const char* _p;
  const char* _tokenStart = nullptr;
  Sax& _handler;
  JsonTextEvents* const _texts;
  // The current string or key as decoded: in the document when it holds no escape, else in
  // _text (then _decoded).
  std::string_view _view;
  bool _decoded = false;
  std::string _text;
  std::string_view _number;  // the current number's text, in the document
  std::uint64_t _unsigned = 0;
  std::int64_t _integer = 0;
  double _float = 0;
  const char* _errorAt = nullptr;
  const char* _errorMessage = "";
};

Token Reader::nextToken() {
  while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  _tokenStart = _p;
  // A NUL byte between tokens ends the document, as it does for nlohmann (which reads C strings).
  if (_p == _end || *_p == '\0') return Token::End;
  const auto punctuation = [this](Token token) {
    ++_p;
    return token;
  };
  const auto literal = [this](const char* word, std::size_t len, Token token) {
    if (static_cast<std::size_t>(_end - _p) < len || std::memcmp(_p, word, len) != 0) {
      return lexError(_p, "invalid literal");
    }
    _p += len;
    return token;
  };
  switch (*_p) {
    case '[':
      return punctuation(Token::BeginArray);
    case ']':
      return punctuation(Token::EndArray);
    case '{':
      return punctuation(Token::BeginObject);
    case '}':
      return punctuation(Token::EndObject);
    case ':':
      return punctuation(Token::NameSeparator);
    case ',':
      return punctuation(Token::ValueSeparator);
    case '"':
      return scanString();
    case 't':
      return literal("true", 4, Token::True);
    case 'f':
      return literal("false", 5, Token::False);
    case 'n':
      return literal("null", 4, Token::Null);
    default:
      if (*_p == '-' || isDigit(*_p)) return scanNumber();
      return lexError(_p, "invalid literal");
  }
}

Token Reader::scanString() {
  const char* const start = _p + 1;
  const char* p = start;
  // Until the first escape the decoded text is the document's own bytes (UTF-8 is only
  // checked, never changed), so it is handed over in place.
  for (;;) {
    p = plainRun(p, _end);
    if (p == _end) return lexError(p, "invalid string: missing closing quote");
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      _view = std::string_view(start, static_cast<std::size_t>(p - start));
      _decoded = false;
      _p = p + 1;
      return Token::String;
    }
    if (c == '\\') break;
    if (c < 0x20) return lexError(p, "invalid string: control characters U+0000 through U+001F must be escaped");
    const std::size_t len =
        utf8Length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(_end));
    if (len == 0) return lexError(p, "invalid string: ill-formed UTF-8 byte");
    p += len;
  }
  _text.assign(start, static_cast<std::size_t>(p - start));
  for (;;) {
    const char* run = p;
    p = plainRun(p, _end);
    _text.append(run, static_cast<std::size_t>(p - run));
    if (p == _end) return lexError(p, "invalid string: missing closing quote");
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      _view = _text;
      _decoded = true;
      _p = p + 1;
      return Token::String;
    }
    if (c == '\\') {
      if (!scanEscape(p)) return Token::Error;
    } else if (c < 0x20) {
      return lexError(p, "invalid string: control characters U+0000 through U+001F must be escaped");
    } else {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      const std::size_t len = utf8Length(u, reinterpret_cast<const unsigned char*>(_end));
      if (len == 0) return lexError(p, "invalid string: ill-formed UTF-8 byte");
      _text.append(p, len);
      p += len;
    }
  }
}

// Reads the escape at p (a backslash) into _text and moves p past it.
bool Reader::scanEscape(const char*& p) {
  constexpr std::string_view kNamed = "\"\\/bfnrt", kMeaning = "\"\\/\b\f\n\r\t";
  const auto fail = [this](const char* at, const char* message) { return lexError(at, message) != Token::Error; };
  if (_end - p < 2) return fail(_end, "invalid string: missing closing quote");
  if (const auto named = kNamed.find(p[1]); named != std::string_view::npos) {
    _text += kMeaning[named];
    p += 2;
    return true;
  }
  if (p[1] != 'u') return fail(p, "invalid string: forbidden character after backslash");
  const auto hex4 = [this](const char* at) -> long {
    if (_end - at < 4) return -1;
    long value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexValue(at[k]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  };
  constexpr const char* kNoHex = "invalid string: '\\u' must be followed by 4 hex digits";
  constexpr const char* kNoLow = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
  const long first = hex4(p + 2);
  if (first < 0) return fail(p, kNoHex);
  auto cp = static_cast<std::uint32_t>(first);
  if (cp >= 0xDC00 && cp <= 0xDFFF)
    return fail(p, "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    const char* low = p + 6;
    if (_end - low < 2 || low[0] != '\\' || low[1] != 'u') return fail(low, kNoLow);
    const long second = hex4(low + 2);
    if (second < 0) return fail(low, kNoHex);
    if (second < 0xDC00 || second > 0xDFFF) return fail(low, kNoLow);
    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
    p += 6;
  }
  utf8::append(_text, static_cast<char32_t>(cp));
  p += 6;
  return true;
}

Token Reader::scanNumber() {
  const char* p = _p;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* digits = p;
  if (p == _end || !isDigit(*p)) return lexError(p, "invalid number; expected digit after '-'");
  if (*p == '0') {
    ++p;  // no leading zeros: what follows a lone 0 is the next token
  } else {
    while (p < _end && isDigit(*p)) ++p;
  }
  const char* integerEnd = p;
  bool real = false;
  if (p < _end && *p == '.') {
    ++p;
    if (p == _end || !isDigit(*p)) return lexError(p, "invalid number; expected digit after '.'");
    while (p < _end && isDigit(*p)) ++p;
    real = true;
  }
  std::int64_t exponent = 0;
  if (p < _end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p < _end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
    if (p == _end || !isDigit(*p)) return lexError(p, "invalid number; expected digit after exponent sign");
    for (; p < _end && isDigit(*p); ++p) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
    if (negativeExponent) exponent = -exponent;
    real = true;
  }
  _p = p;
  _number = std::string_view(_tokenStart, static_cast<std::size_t>(p - _tokenStart));

  if (!real) {
    std::uint64_t magnitude = 0;
    bool fits = true;
    for (const char* d = digits; d < integerEnd && fits; ++d) {
      const auto digit = static_cast<std::uint64_t>(*d - '0');
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
      magnitude = magnitude * 10 + digit;
    }
    if (fits && !negative) {
      _unsigned = magnitude;
      return Token::Unsigned;
    }
    constexpr auto kMinMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (fits && magnitude <= kMinMagnitude) {
      _integer =
          magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
      return Token::Integer;
    }
  }

  const auto result = std::from_chars(_tokenStart, p, _float, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Either too small (rounds to zero) or too large (infinity, refused by the parser).
    // The decimal point position of the first significant digit tells which.
    std::int64_t point = integerEnd - digits;
    const char* d = digits;
    for (; d < p && (isDigit(*d) || *d == '.') && (*d == '0' || *d == '.'); ++d) {
      if (*d != '.') --point;
    }
    const bool huge = exponent + point > 0;
    _float = huge ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) _float = -_float;
  } else if (result.ec != std::errc{} || result.ptr != p) {
    return lexError(_tokenStart, "invalid number");
  }
  return Token::Float;
}

bool Reader::emitValue(Token token) {
  switch (token) {
    case Token::True:
      return _handler.boolean(true);
    case Token::False:
      return _handler.boolean(false);
    case Token::Null:
      return _handler.null();
    case Token::String:
      return _texts ? _texts->stringText(_view) : _handler.string(textString());
    case Token::Unsigned:
      return _handler.number_unsigned(_unsigned);
    case Token::Integer:
      return _handler.number_integer(_integer);
    case Token::Float:
      if (!std::isfinite(_float)) {
        const std::string number(_number);
        const auto error =
            nlohmann::detail::out_of_range::create(406, "number overflow parsing '" + number + "'", nullptr);
        _handler.parse_error(static_cast<std::size_t>(_tokenStart - _begin), number, error);
        return false;
      }
      if (_texts) return _texts->realText(_float, _number);
      _text.assign(_number);
      return _handler.number_float(_float, _text);
    default:
      return unexpected(token, "'[', '{', or a literal");
  }
}

bool Reader::emitKey() { return _texts ? _texts->keyText(_view) : _handler.key(textString()); }

// The same state machine as nlohmann's SAX parser, so events and stops fall at the same tokens.
bool Reader::parse() {
  std::vector<unsigned char> inObject;  // not vector<bool>: its bit operations showed in the read's profile
  Token token = next();
  for (;;) {
    bool opened = false;
    if ((token == Token::BeginObject || token == Token::BeginArray) && inObject.size() >= json::kMaxDepth) {
      return tooDeep();
    }
    if (token == Token::BeginObject) {
      if (!_handler.start_object(kUnknownSize)) return false;
      token = next();
      if (token == Token::EndObject) {
        if (!_handler.end_object()) return false;
      } else {
        if (token != Token::String) return unexpected(token, "object key");
        if (!emitKey()) return false;
        token = next();
        if (token != Token::NameSeparator) return unexpected(token, "':'");
        inObject.push_back(true);
        token = next();
        opened = true;
      }
    } else if (token == Token::BeginArray) {
      if (!_handler.start_array(kUnknownSize)) return false;
      token = next();
      if (token == Token::EndArray) {
        if (!_handler.end_array()) return false;
      } else {
        inObject.push_back(false);
        opened = true;
      }
    } else if (!emitValue(token)) {
      return false;
    }
    if (opened) continue;

    // A value is complete: close containers until one continues with a separator.
    for (;;) {
      if (inObject.empty()) {
        token = next();
        return token == Token::End || unexpected(token, "end of input");
      }
      token = next();
      if (token == Token::ValueSeparator) break;
      if (inObject.back()) {
        if (token != Token::EndObject) return unexpected(token, "'}'");
        if (!_handler.end_object()) return false;
      } else {
        if (token != Token::EndArray) return unexpected(token, "']'");
        if (!_handler.end_array()) return false;
      }
      inObject.pop_back();
    }
    token = next();
    if (inObject.back()) {
      if (token != Token::String) return unexpected(token, "object key");
      if (!emitKey()) return false;
      token = next();
      if (token != Token::NameSeparator) return unexpected(token, "':'");
      token = next();
    }
  }
}

bool Reader::unexpected(Token token, const char* expected) {
  if (token == Token::Error) return fail(_errorAt, std::string(_errorMessage));
  if (token == Token::End) return fail(_end, std::string("unexpected end of input; expected ") + expected);
  return fail(_tokenStart, std::string("unexpected token; expected ") + expected);
}

bool Reader::report(const char* at, const std::string& message) {
  nlohmann::detail::position_t position;
  position.chars_read_total = static_cast<std::size_t>(at - _begin) + (at < _end ? 1 : 0);
  for (const char* c = _begin; c < at; ++c) {
    ++position.chars_read_current_line;
    if (*c == '\n') {
      ++position.lines_read;
      position.chars_read_current_line = 0;
    }
  }
  const char* from = _tokenStart && _tokenStart <= at ? _tokenStart : at;
  const std::string lastRead(from, at < _end ? at + 1 : at);
  const auto error = nlohmann::detail::parse_error::create(101, position, message, nullptr);
  _handler.parse_error(position.chars_read_total, lastRead, error);
  return false;
}

}  // namespace

bool readJsonEvents(std::string_view text, nlohmann::json_sax<Json>& handler) {
  Reader reader(text, handler, nullptr);
  return reader.run();
}

bool readJsonEvents(std::string_view text, nlohmann::json_sax<Json>& handler, JsonTextEvents& texts) {
  Reader reader(text, handler, &texts);
  return reader.run();
}

}  // namespace corvane
