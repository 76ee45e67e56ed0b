#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

// A refusal of a repertoire file, with a short code: "size", "count", "complexity",
// "format", "track:<i>", "path:<i>", "copy".
class PleckImportException : public std::runtime_error {
 public:
  explicit PleckImportException(std::string code) : std::runtime_error("pleck import: " + code), _code(std::move(code)) {}
  const std::string& code() const { return _code; }

 private:
  std::string _code;
};

// Malformed or unsupported AMF3.
class Amf3FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One decoded value. Texts and containers are indices into the reader's tables: a text read
// once and referenced again is the same entry, and a container that refers to itself holds
// its own index, so no decoded value owns another and nothing walks them recursively.
struct Amf3Value {
  enum class Kind { none, boolean, integer, number, text, list, object };
  Kind kind = Kind::none;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::uint32_t ref = 0;

  bool isNumber() const { return kind == Kind::integer || kind == Kind::number; }
  double asDouble() const { return kind == Kind::integer ? static_cast<double>(integer) : number; }
};

// Decodes one AMF3 value of plain data (null, booleans, numbers, strings, dense arrays,
// anonymous objects) within fixed bounds; everything else is refused. One reader per input;
// a reader that failed is not used again.
class Amf3Reader {
 public:
  static constexpr int kMaxDepth = 32;
  static constexpr std::uint64_t kMaxValues = 100'000;
  static constexpr std::uint64_t kMaxArrayLength = 100'000;
  static constexpr std::uint64_t kMaxStringBytes = 1'048'576;

  explicit Amf3Reader(std::string_view bytes) : _bytes(bytes) { _texts.emplace_back(); }

  Amf3Value readValue(int depth = 0);
  std::size_t position() const { return _position; }
  std::size_t size() const { return _bytes.size(); }

  // Reading what was decoded.
  const std::string& text(const Amf3Value& v) const { return _texts.at(v.ref); }
  const std::vector<Amf3Value>& list(const Amf3Value& v) const;
  // The member of an object, or nullptr.
  const Amf3Value* member(const Amf3Value& object, std::string_view key) const;
  std::size_t memberCount(const Amf3Value& object) const;

 private:
  struct Trait {
    std::uint32_t className = 0;
    std::vector<std::uint32_t> sealedNames;
    bool isDynamic = false;
  };
  struct Container {
    bool isList = false;
    std::vector<Amf3Value> items;
    std::vector<std::pair<std::uint32_t, Amf3Value>> members;
  };

  std::string_view readBytes(std::uint64_t n);
  std::uint32_t readU29();
  // The index of the text in _texts (0 is the empty text).
  std::uint32_t readString();
  Amf3Value readArray(int depth);
  Amf3Value readObject(int depth);

  std::string_view _bytes;
  // _texts[0] is ""; _texts[i + 1] is entry i of the string reference table. A deque keeps
  // every text where it is while more are added.
  std::deque<std::string> _texts;
  std::vector<Container> _objects;
  std::vector<Trait> _traits;
  std::size_t _position = 0;
  std::uint64_t _valueCount = 0;
};

}  // namespace corvane
