/*
 * Decodes AMF3 values from a byte view, moving a single cursor forward. Strings, containers and
 * traits go into tables as they are met, and values hold indexes into these, because later parts
 * of the stream refer back by index. Values must therefore be read in stream order and looked up
 * on the same reader that read them. Malformed or unsupported input throws Amf3FormatError, an
 * exceeded limit PleckImportException.
 */
#include "app/library/bundles/amf3_reader.h"

#include <bit>
#include <cstring>

#include "base/utf8.h"

namespace corvane {

std::string_view Amf3Reader::readBytes(std::uint64_t n) {
  // Subtracting from the size, instead of adding to the position, cannot overflow however large n
  // is.
  if (n > _bytes.size() - _position) throw Amf3FormatError("truncated AMF3");
  std::string_view out = _bytes.substr(_position, static_cast<std::size_t>(n));
  _position += static_cast<std::size_t>(n);
  return out;
}

// Takes seven bits from each of up to three bytes, then all eight of a fourth, 29 in all. A set
// top bit in the first three says that another byte follows, so 0x81 0x00 gives 128.
std::uint32_t Amf3Reader::readU29() {
  std::uint32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    const auto byte = static_cast<unsigned char>(readBytes(1)[0]);
    result = (result << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) return result;
  }
  const auto byte = static_cast<unsigned char>(readBytes(1)[0]);
  return (result << 8) | byte;
}

std::uint32_t Amf3Reader::readString() {
  const std::uint32_t h = readU29();
  if (!(h & 1)) {
    const std::uint32_t index = h >> 1;
    // Slot 0 stands for the empty string, which the stream does not number, so reference 0 means
    // slot 1.
    if (index >= _texts.size() - 1) throw Amf3FormatError("string ref");
    return index + 1;
  }
  const std::uint32_t n = h >> 1;
  if (n > kMaxStringBytes) throw PleckImportException("size");
  std::string_view bytes = readBytes(n);
  if (!utf8::isValid(bytes)) throw Amf3FormatError("malformed UTF-8");
  if (n == 0) return 0;
  _texts.emplace_back(bytes);
  return static_cast<std::uint32_t>(_texts.size() - 1);
}

Amf3Value Amf3Reader::readValue(int depth) {
  // The depth bounds the recursion; the count below adds up over the whole life of the reader.
  if (depth > kMaxDepth) throw PleckImportException("complexity");
  if (++_valueCount > kMaxValues) throw PleckImportException("complexity");
  const auto marker = static_cast<unsigned char>(readBytes(1)[0]);
  Amf3Value v;
  switch (marker) {
    case 0x00:
    case 0x01:
      return v;
    case 0x02:
    case 0x03:
      v.kind = Amf3Value::Kind::boolean;
      v.boolean = marker == 0x03;
      return v;
    case 0x04: {
      std::int64_t n = readU29();
      // Bit 28 is the sign of the 29-bit integer: 0x1FFFFFFF becomes -1.
      if (n & 0x10000000) n -= 0x20000000;
      v.kind = Amf3Value::Kind::integer;
      v.integer = n;
      return v;
    }
    case 0x05: {
      std::string_view raw = readBytes(8);
      std::uint64_t bits = 0;
      // The most significant byte comes first.
      for (char c : raw) bits = (bits << 8) | static_cast<unsigned char>(c);
      v.kind = Amf3Value::Kind::number;
      v.number = std::bit_cast<double>(bits);
      return v;
    }
    case 0x06:
      v.kind = Amf3Value::Kind::text;
      v.ref = readString();
      return v;
    case 0x09:
      return readArray(depth);
    case 0x0A:
      return readObject(depth);
    default:
      throw Amf3FormatError("unsupported AMF3 type");
  }
}

Amf3Value Amf3Reader::readArray(int depth) {
  const std::uint32_t h = readU29();
  Amf3Value v;
  v.kind = Amf3Value::Kind::list;
  if (!(h & 1)) {
    const std::uint32_t index = h >> 1;
    if (index >= _objects.size()) throw Amf3FormatError("object ref");
    if (!_objects[index].isList) throw Amf3FormatError("object ref is not an array");
    v.ref = index;
    return v;
  }
  const std::uint32_t n = h >> 1;
  if (n > kMaxArrayLength) throw PleckImportException("count");
  v.ref = static_cast<std::uint32_t>(_objects.size());
  // Entered before its elements are read, so the numbering follows the stream and an element may
  // refer to its own list. A walk over the result must expect such cycles.
  _objects.push_back(Container{true, {}, {}});
  if (readString() != 0) throw Amf3FormatError("associative AMF3 array");
  // Filled locally: reading an element may add containers and move the table. Grows as
  // elements arrive; the announced count reserves nothing.
  std::vector<Amf3Value> items;
  for (std::uint32_t i = 0; i < n; ++i) items.push_back(readValue(depth + 1));
  _objects[v.ref].items = std::move(items);
  return v;
}

Amf3Value Amf3Reader::readObject(int depth) {
  const std::uint32_t h = readU29();
  Amf3Value v;
  v.kind = Amf3Value::Kind::object;
  if (!(h & 1)) {
    const std::uint32_t index = h >> 1;
    if (index >= _objects.size()) throw Amf3FormatError("object ref");
    if (_objects[index].isList) throw Amf3FormatError("object ref is not an object");
    v.ref = index;
    return v;
  }
  std::size_t traitIndex = 0;
  // Bits of the header: 1 inline object, 2 inline trait, 4 externalizable, 8 dynamic, the rest the
  // count of sealed names. So 0x0B is an object with dynamic members only, and 0x01 reuses trait
  // 0.
  if (!(h & 2)) {
    traitIndex = h >> 2;
    if (traitIndex >= _traits.size()) throw Amf3FormatError("trait ref");
  } else {
    if (h & 4) throw Amf3FormatError("externalizable AMF3");
    Trait trait;
    trait.className = readString();
    const std::uint32_t sealed = h >> 4;
    for (std::uint32_t i = 0; i < sealed; ++i) trait.sealedNames.push_back(readString());
    trait.isDynamic = (h & 8) != 0;
    _traits.push_back(std::move(trait));
    traitIndex = _traits.size() - 1;
  }
  // Copied: reading members may add traits and move the table.
  const Trait trait = _traits[traitIndex];
  if (trait.className != 0) throw Amf3FormatError("typed AMF3 object");
  v.ref = static_cast<std::uint32_t>(_objects.size());
  _objects.push_back(Container{false, {}, {}});
  std::vector<std::pair<std::uint32_t, Amf3Value>> members;
  // These views point into _texts, whose strings must stay in place while nested values add more.
  std::unordered_set<std::string_view> keys;
  for (std::uint32_t name : trait.sealedNames) {
    Amf3Value member = readValue(depth + 1);
    const std::string& key = _texts[name];
    // Compared as text, since equal strings may sit in several slots. A repeated sealed name keeps
    // its first place and takes the last value; a repeated dynamic name is refused below.
    if (!keys.insert(key).second) {
      for (auto& [k, value] : members) {
        if (_texts[k] == key) value = member;
      }
    } else {
      members.emplace_back(name, member);
    }
  }
  if (trait.isDynamic) {
    for (;;) {
      const std::uint32_t name = readString();
      // An empty name ends the dynamic members.
      if (name == 0) break;
      if (!keys.insert(_texts[name]).second) throw Amf3FormatError("duplicate key");
      Amf3Value member = readValue(depth + 1);
      members.emplace_back(name, member);
    }
  }
  _objects[v.ref].members = std::move(members);
  return v;
}

// The reference points into _objects, so reading further values may invalidate it.
const std::vector<Amf3Value>& Amf3Reader::list(const Amf3Value& v) const {
  if (v.kind != Amf3Value::Kind::list) throw Amf3FormatError("not an array");
  return _objects.at(v.ref).items;
}

// A missing key and a value that is not an object both give nullptr.
const Amf3Value* Amf3Reader::member(const Amf3Value& object, std::string_view key) const {
  if (object.kind != Amf3Value::Kind::object) return nullptr;
  for (const auto& [k, value] : _objects.at(object.ref).members) {
    if (_texts[k] == key) return &value;
  }
  return nullptr;
}

std::size_t Amf3Reader::memberCount(const Amf3Value& object) const {
  if (object.kind != Amf3Value::Kind::object) return 0;
  return _objects.at(object.ref).members.size();
}

}  // namespace corvane
