// The cue list as text, written directly: a playlist of thousands of cues is saved on every
// edit and needs no whole JSON tree in between. Reading it is in simple_cue_list_reader.cpp.

#include <charconv>
#include <cmath>
#include <optional>

#include "base/json.h"
#include "app/models/cue_json_format.h"
#include "app/models/cue_rules.h"

namespace corvane {

namespace {

using namespace cue_format;

// Writes the compact text json::dump would write for the same JSON value, without building
// the value first: a playlist of thousands of cues is saved on every edit.
class TextSink {
 public:
  explicit TextSink(std::string& out) : _out(out) {}
  void begin() {
    _out += '{';
    _first = true;
  }
  void end() { _out += '}'; }
  void text(std::string_view key, std::string_view value) { this->key(key), quoted(value); }
  void nullableText(std::string_view key, const std::optional<std::string>& value) {
    this->key(key);
    value ? quoted(*value) : void(_out += "null");
  }
  void textList(std::string_view key, const std::vector<std::string>& value) {
    this->key(key);
    _out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) _out += ',';
      quoted(value[i]);
    }
    _out += ']';
  }
  void boolean(std::string_view key, bool value) { this->key(key), _out += value ? "true" : "false"; }
  void integer(std::string_view key, std::int64_t value) {
    this->key(key);
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    _out.append(buf, static_cast<std::size_t>(r.ptr - buf));
  }
  void real(std::string_view key, double value) {
    this->key(key);
    if (!std::isfinite(value)) {
      _out += "null";
      return;
    }
    // The serializer's own shortest-round-trip digits, so both writers agree to the byte.
    char buf[64];
    const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
    _out.append(buf, static_cast<std::size_t>(end - buf));
  }
  void json(std::string_view key, const Json* value) {
    this->key(key);
    _out += value ? json::dump(*value) : std::string("null");
  }

 private:
  void key(std::string_view key) {
    if (!_first) _out += ',';
    _first = false;
    _out += '"';
    _out += key;
    _out += "\":";
  }
  // Texts that need no escape (the usual case) go straight out; the rest, invalid UTF-8
  // included, through the serializer.
  void quoted(std::string_view value) {
    if (isPlain(value)) {
      _out += '"';
      _out += value;
      _out += '"';
    } else {
      _out += json::dump(Json(value));
    }
  }
  static bool isPlain(std::string_view value) {
    const auto* s = reinterpret_cast<const unsigned char*>(value.data());
    const std::size_t n = value.size();
    for (std::size_t i = 0; i < n;) {
      const unsigned char b = s[i];
      if (b < 0x80) {
        if (b < 0x20 || b == '"' || b == '\\') return false;
        ++i;
        continue;
      }
      std::size_t len = 0;
      std::uint32_t cp = 0;
      if ((b & 0xE0) == 0xC0)
        len = 2, cp = b & 0x1F;
      else if ((b & 0xF0) == 0xE0)
        len = 3, cp = b & 0x0F;
      else if ((b & 0xF8) == 0xF0)
        len = 4, cp = b & 0x07;
      else
        return false;
      if (i + len > n) return false;
      for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      i += len;
    }
    return true;
  }

  std::string& _out;
  bool _first = true;
};

}  // namespace

std::string SimpleCue::dumpList(const std::vector<SimpleCue>& cues) {
  std::string text;
  text.reserve(cues.size() * 640 + 2);
  text += '[';
  TextSink out(text);
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (i) text += ',';
    const SimpleCue migrated = migrateAudioModuleParams(cues[i]);
    out.begin();
    writeCue(cues[i].fields(), migrated.moduleParams(), out);
    out.end();
  }
  text += ']';
  return text;
}

}  // namespace corvane
