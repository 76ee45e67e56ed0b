#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// Writes AMF3 by hand, so each test states the bytes it feeds the reader. Strings are
// always written inline unless a reference is asked for.
class Amf3Writer {
 public:
  const std::string& bytes() const { return _out; }

  Amf3Writer& u29(std::uint32_t v) {
    if (v < 0x80) {
      byte(v);
    } else if (v < 0x4000) {
      byte(0x80 | (v >> 7)), byte(v & 0x7F);
    } else if (v < 0x200000) {
      byte(0x80 | (v >> 14)), byte(0x80 | ((v >> 7) & 0x7F)), byte(v & 0x7F);
    } else {
      byte(0x80 | (v >> 22)), byte(0x80 | ((v >> 15) & 0x7F)), byte(0x80 | ((v >> 8) & 0x7F)), byte(v & 0xFF);
    }
    return *this;
  }
  Amf3Writer& byte(std::uint32_t b) {
    _out += static_cast<char>(b & 0xFF);
    return *this;
  }
  Amf3Writer& raw(std::string_view s) {
    _out += s;
    return *this;
  }
  Amf3Writer& null() { return byte(0x01); }
  Amf3Writer& boolean(bool b) { return byte(b ? 0x03 : 0x02); }
  Amf3Writer& integer(std::int32_t v) { return byte(0x04).u29(static_cast<std::uint32_t>(v) & 0x1FFFFFFF); }
  Amf3Writer& number(double d) {
    byte(0x05);
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 7; i >= 0; --i) byte(static_cast<std::uint32_t>(bits >> (i * 8)));
    return *this;
  }
  // A string body (no marker): a member name or the text of string().
  Amf3Writer& name(std::string_view s) { return u29(static_cast<std::uint32_t>(s.size() << 1 | 1)).raw(s); }
  Amf3Writer& nameRef(std::uint32_t index) { return u29(index << 1); }
  Amf3Writer& string(std::string_view s) { return byte(0x06).name(s); }
  // A dense array header: marker, count, the empty key; then write `count` values.
  Amf3Writer& arrayHeader(std::uint32_t count) { return byte(0x09).u29(count << 1 | 1).name(""); }
  // An anonymous dynamic object without sealed members: write name/value pairs, then end().
  Amf3Writer& dynamicObject() { return byte(0x0A).u29(0x0B).name(""); }
  // An anonymous object with sealed names (optionally dynamic): write their values in order.
  Amf3Writer& sealedObject(const std::vector<std::string>& names, bool dynamic = false) {
    byte(0x0A).u29(static_cast<std::uint32_t>(names.size() << 4 | (dynamic ? 8 : 0) | 3)).name("");
    for (const std::string& n : names) name(n);
    return *this;
  }
  Amf3Writer& objectRef(std::uint32_t index) { return byte(0x0A).u29(index << 1); }
  Amf3Writer& end() { return name(""); }

 private:
  std::string _out;
};

// One sound of a repertoire file, as The Pleck writes it.
struct PleckSound {
  double id = 1;
  std::string name = "Song";
  std::string path = "C:\\Music\\Song.mp3";
  double volume = 100;
  double fadeIn = 0;
  double fadeOut = 0;
  bool loop = false;
};

// The bytes of a ".pleck" file with these sounds.
inline std::string buildPleck(const std::vector<PleckSound>& sounds, std::string_view marker = "thepleck2017") {
  Amf3Writer w;
  w.dynamicObject().name("__pleck").string(marker).name("soundList").arrayHeader(static_cast<std::uint32_t>(sounds.size()));
  for (const PleckSound& s : sounds) {
    w.dynamicObject()
        .name("id").number(s.id)
        .name("name").string(s.name)
        .name("fileNativePath").string(s.path)
        .name("volume").number(s.volume)
        .name("fadeInTime").number(s.fadeIn)
        .name("fadeOutTime").number(s.fadeOut)
        .name("loop").boolean(s.loop)
        .end();
  }
  w.end();
  return w.bytes();
}

}  // namespace corvane::testing
