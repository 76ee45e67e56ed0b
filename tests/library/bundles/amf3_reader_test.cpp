/*
 * Feeds AMF3 bytes, written by hand or through Amf3Writer, to a reader and checks the decoded
 * values, the refusals and the limits. Refusals go through one helper that turns both kinds of
 * exception into a string, so a whole table of bad inputs can be compared at once. Decoded objects
 * and strings are looked up through the reader that made them, which therefore has to outlive the
 * values.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/amf3_writer.h"
#include "app/library/bundles/amf3_reader.h"

namespace corvane {
namespace {

using testing::Amf3Writer;
using Kind = Amf3Value::Kind;

// Reads one value and returns "" on success, "code:" and the code for an import exception, or the
// plain message for a format error.
std::string failure(const std::string& bytes) {
  try {
    Amf3Reader reader(bytes);
    reader.readValue();
    return "";
  } catch (const PleckImportException& e) {
    return "code:" + e.code();
  } catch (const Amf3FormatError& e) {
    return e.what();
  }
}

TEST(Amf3Reader, DecodesScalars) {
  struct Case {
    std::string bytes;
    Kind kind;
    std::int64_t integer;
  };
  // Integers carry 7 bits a byte while the high bit is set: 0x81 0x00 is 1 * 128 + 0 = 128. Four
  // 0xFF bytes fill all 29 bits, which sign-extend to -1. Inputs holding a zero byte need the
  // explicit length, or the string would end there.
  std::vector<Case> cases = {
      {"\x04\xFF\xFF\xFF\xFF", Kind::integer, -1}, {"\x04\x7F", Kind::integer, 127},
      {std::string("\x04\x81\x00", 3), Kind::integer, 128}, {std::string("\x00", 1), Kind::none, 0},
      {"\x01", Kind::none, 0}, {"\x03", Kind::boolean, 0},
  };
  for (const Case& c : cases) {
    Amf3Reader reader(c.bytes);
    Amf3Value v = reader.readValue();
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.integer, c.integer);
    EXPECT_EQ(reader.position(), c.bytes.size());
  }
  Amf3Writer w;
  w.number(-2.5);
  Amf3Reader reader(w.bytes());
  EXPECT_EQ(reader.readValue().number, -2.5);
}

TEST(Amf3Reader, RefusesMalformedInputWithItsMessage) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  Amf3Writer bigString;
  // The low bit 1 marks an inline string and the rest is its length, here one above 1048576. The
  // next case sits exactly on that limit, so it gets past the size check and fails on its missing
  // bytes.
  bigString.byte(0x06).u29((1048577u << 1) | 1);
  Amf3Writer shortString;
  shortString.byte(0x06).u29((1048576u << 1) | 1).raw("abc");
  Amf3Writer bigArray;
  bigArray.byte(0x09).u29((100001u << 1) | 1);
  Amf3Writer dupKey;
  dupKey.dynamicObject().name("a").null().name("a").null().end();
  Amf3Writer sealedThenDynamic;
  sealedThenDynamic.sealedObject({"a"}, true).null().name("a").null().end();
  Amf3Writer typed;
  typed.byte(0x0A).u29(0x03).name("flash.Thing");
  Amf3Writer external;
  external.byte(0x0A).u29(0x07).name("");
  Amf3Writer assoc;
  assoc.byte(0x09).u29(1).name("k").null().end();
  Amf3Writer emptyThenRef;
  // The empty string never enters the string table, so reference 0 has nothing to point at.
  emptyThenRef.arrayHeader(2).string("").byte(0x06).nameRef(0);
  std::vector<Case> cases = {
      {"\x04", "truncated AMF3"},
      {"\x08", "unsupported AMF3 type"},
      {"\x0C\x01", "unsupported AMF3 type"},
      {bigString.bytes(), "code:size"},
      {shortString.bytes(), "truncated AMF3"},
      {bigArray.bytes(), "code:count"},
      {dupKey.bytes(), "duplicate key"},
      {sealedThenDynamic.bytes(), "duplicate key"},
      {typed.bytes(), "typed AMF3 object"},
      {external.bytes(), "externalizable AMF3"},
      {assoc.bytes(), "associative AMF3 array"},
      {emptyThenRef.bytes(), "string ref"},
      {std::string("\x0A\x02", 2), "object ref"},
      {std::string("\x09\x00", 2), "object ref"},
      {std::string("\x0A\x01", 2), "trait ref"},
      {"\x06\x05\xC3\x28", "malformed UTF-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
}

TEST(Amf3Reader, BoundsDepthAndValueCount) {
  auto nested = [](int levels) {
    Amf3Writer w;
    for (int i = 0; i < levels; ++i) w.arrayHeader(1);
    w.null();
    return w.bytes();
  };
  EXPECT_EQ(failure(nested(32)), "");
  EXPECT_EQ(failure(nested(33)), "code:complexity");
  Amf3Writer many;
  // 100000 elements pass the count check that refuses 100001, so this failure comes from the total
  // number of values read.
  many.arrayHeader(100000);
  for (int i = 0; i < 100000; ++i) many.null();
  EXPECT_EQ(failure(many.bytes()), "code:complexity");
}

TEST(Amf3Reader, SharesStringsAndResolvesReferencesAsIndices) {
  Amf3Writer w;
  // {"self": <itself>, "name": "x", "again": <ref to "x">}, sealed "k" named twice.
  w.sealedObject({"k", "k"}, true).integer(1).integer(2);
  // Strings are numbered as they are written inline: "k" 0, "k" 1, "self" 2, "name" 3, "xy" 4. So
  // nameRef(4) is "xy".
  w.name("self").objectRef(0).name("name").string("xy").name("again").byte(0x06).nameRef(4).end();
  Amf3Reader reader(w.bytes());
  Amf3Value root = reader.readValue();
  ASSERT_EQ(root.kind, Kind::object);
  EXPECT_EQ(reader.memberCount(root), 4u);
  EXPECT_EQ(reader.member(root, "k")->integer, 2);  // the later value
  const Amf3Value* self = reader.member(root, "self");
  ASSERT_NE(self, nullptr);
  // The cycle is held as an equal index, not as a nested copy, so following "self" again and again
  // is possible.
  EXPECT_EQ(self->ref, root.ref);
  EXPECT_EQ(reader.member(*reader.member(*self, "self"), "name")->ref, reader.member(root, "again")->ref);
  EXPECT_EQ(reader.text(*reader.member(root, "again")), "xy");
}

}  // namespace
}  // namespace corvane
