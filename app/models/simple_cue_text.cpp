// The cue list as text, written and read directly: a playlist of thousands of cues is saved
// on every edit and read at every load, and neither needs a whole JSON tree in between.

#include <charconv>
#include <cmath>
#include <optional>

#include "base/json.h"
#include "base/json_event_reader.h"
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

// Builds cues straight from the parser's events: each cue's values land in one slot per key
// and are read by the same rules as fromJson, then dropped before the next cue. Only nested
// values (module parameters, lists) are built as JSON.
class CueListReader final : public nlohmann::json_sax<Json> {
 public:
  std::vector<SimpleCue> cues;
  std::optional<std::string> error;

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool v) override { return value(Json(v)); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
  bool string(string_t& v) override { return value(Json(std::move(v))); }
  bool binary(binary_t& v) override { return value(Json::binary(std::move(v))); }

  bool start_array(std::size_t) override {
    if (_depth == 0) {
      _depth = 1;
      return true;
    }
    return container(Json::array());
  }
  bool start_object(std::size_t) override {
    if (_depth == 1) {
      for (auto& v : _values) v = nullptr;
      _hint = 0;
      _depth = 2;
      return true;
    }
    return container(Json::object());
  }
  bool key(string_t& k) override {
    if (_depth == 2) {
      _slot = slotOf(k, _hint);
    } else if (_skip == 0) {
      _key = std::move(k);
    }
    return true;
  }
  bool end_array() override { return end(); }
  bool end_object() override {
    if (_depth != 2) return end();
    _depth = 1;
    Slots slot{};
    for (std::size_t i = 0; i < kSlotCount; ++i) slot[i] = _values[i].is_null() ? nullptr : &_values[i];
    try {
      cues.push_back(readCue(slot));
    } catch (const json_read::ReadFailure& e) {
      return fail("cue " + std::to_string(cues.size()) + ": " + e.message);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(std::string("cue list: ") + e.what());
  }

 private:
  bool value(Json v) {
    if (_depth == 0) return fail("cue list: expected a list");
    if (_depth == 1) return fail("cue " + std::to_string(cues.size()) + ": expected an object");
    place(std::move(v));
    return true;
  }
  bool container(Json empty) {
    if (_depth == 0) return fail("cue list: expected a list");
    if (_depth == 1) return fail("cue " + std::to_string(cues.size()) + ": expected an object");
    Json* placed = place(std::move(empty));
    if (placed) {
      _open.push_back(placed);
    } else {
      ++_skip;
    }
    ++_depth;
    return true;
  }
  bool end() {
    if (_depth == 1) {
      _depth = 0;
      return true;
    }
    if (_skip > 0) {
      --_skip;
    } else {
      _open.pop_back();
    }
    --_depth;
    return true;
  }
  // Puts a value where the parser is: a cue's slot, or inside the nested value being built.
  // Values of keys the cue does not have are dropped (nullptr).
  Json* place(Json v) {
    if (_depth == 2) {
      if (_slot >= kSlotCount) return nullptr;
      _values[_slot] = std::move(v);
      return &_values[_slot];
    }
    if (_skip > 0) return nullptr;
    Json* top = _open.back();
    if (top->is_array()) {
      top->push_back(std::move(v));
      return &top->back();
    }
    Json& slot = (*top)[_key];
    slot = std::move(v);
    return &slot;
  }
  bool fail(std::string message) {
    if (!error) error = std::move(message);
    return false;
  }

  std::array<Json, kSlotCount> _values;
  std::vector<Json*> _open;
  std::string _key;
  std::size_t _slot = kSlotCount;
  std::size_t _hint = 0;
  std::size_t _depth = 0;
  std::size_t _skip = 0;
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

Result<std::vector<SimpleCue>, JsonTypeError> SimpleCue::parseList(std::string_view text) {
  CueListReader reader;
  bool ok = false;
  try {
    ok = readJsonEvents(text, reader);
  } catch (const Json::exception& e) {
    reader.error = std::string("cue list: ") + e.what();
  }
  if (!ok || reader.error) {
    return Failure<JsonTypeError>(JsonTypeError{reader.error.value_or("cue list: unreadable")});
  }
  return Success<std::vector<SimpleCue>>(std::move(reader.cues));
}

}  // namespace corvane
