/*
 * Holds the remote protocol's own JSON reader, writer and base64 coder to a plainer reference: the
 * general json functions, or a short loop written out here. The JSON tests pass each text or tree
 * through both and compare the results, refusals included, so the two may not drift apart. Base64
 * is also fed damaged text, which it must refuse.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/remote/base64_groups.h"
#include "app/remote/remote_crypto.h"
#include "app/remote/remote_json.h"

namespace corvane {
namespace {

// The tree with every node's kind spelled out: == alone takes 5 and 5u (and 1.0) as equal.
std::string shape(const Json& v) {
  // Puts the node's type number before its text, so a signed 5 and an unsigned 5 differ though
  // both print as 5. With nlohmann's numbering [null] becomes "2:0:null,".
  std::string out = std::to_string(static_cast<int>(v.type())) + ":";
  if (v.is_object()) {
    for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) out += "<" + key + ">" + shape(member) + ",";
  } else if (v.is_array()) {
    for (const auto& element : v) out += shape(element) + ",";
  } else {
    out += json::dump(v);
  }
  return out;
}

void expectSameRead(const std::string& text) {
  const auto ours = parseRemoteJson(text);
  const auto general = json::parse(text);
  // Both must parse or both must fail, and two failures pass. The message is cut to 80 characters
  // because one input runs past 30,000.
  ASSERT_EQ(ours.has_value(), general.has_value()) << text.substr(0, 80);
  if (ours) {
    EXPECT_EQ(shape(*ours), shape(*general)) << text.substr(0, 80);
  }
}

TEST(RemoteJson, ReadsEveryTextExactlyAsTheGeneralReader) {
  const std::string chunk(30'000, 'A');
  // The integers lie on both sides of the limits where a number changes kind: 9223372036854775807
  // is the largest int64 and 18446744073709551615 the largest uint64, so one more fits neither.
  const char* texts[] = {
      R"({"type":"secure","version":3,"sessionId":"AAEC-_==","sequence":12,"tag":"x"})",
      " { \"a\" : [ true , false , null , [ ] , { } ] ,\n\t\"b\" : -7 }\r\n",
      R"({"a":0})", R"({"a":-0})", R"({"a":01})", R"({"a":1.5})", R"({"a":1e3})", R"({"a":-2E-1})",
      R"([999999999999999999, 1000000000000000000, 9223372036854775807, -9223372036854775808])",
      R"([18446744073709551615, 18446744073709551616, -9223372036854775809])",
      R"({"a":"\u00e9\n"})", "{\"a\":\"\xc3\xa9\"}", "{\"a\":\"\xff\"}", "{\"a\":\"\x7f\"}", "{\"a\":\"tab\there\"}",
      R"({"a\"b":1})", R"({"a":1,"a":2,"b":3})", R"("plain")", "17", "-3", "true",
      "", " ", "{", R"({"a":)", R"({"a":1,})", "[1,2,]", "[1 2]", "tru", "nul", R"({"a":1} x)", R"({a:1})",
      R"({"k":"x)", "[-]", "[--1]", "[1.]", "[.5]", "[+1]"};
  for (const char* text : texts) expectSameRead(text);
  expectSameRead(R"({"type":"audioChunk","payload":{"bytes":")" + chunk + R"(","index":4}})");
  // Nesting near and past the general reader's limit.
  for (std::size_t depth : {std::size_t{63}, std::size_t{64}, std::size_t{65}, json::kMaxDepth, json::kMaxDepth + 1})
    expectSameRead(std::string(depth, '[') + std::string(depth, ']'));
}

TEST(RemoteJson, WritesEveryTreeExactlyAsTheGeneralWriter) {
  Json tree = Json::object();
  tree["plain"] = std::string(20'000, 'Q') + "+/=-_";
  tree["escapes"] = "a\"b\\c\n\t\x01\x7f";
  tree["utf8"] = "\xc3\xa9\xe2\x82\xac";
  // 0xff can't occur in UTF-8, so this checks that both writers treat broken text alike.
  tree["broken"] = "bad \xff byte";
  tree["key \"quoted\" \xc3\xa9"] = 1;
  tree["numbers"] = Json::array({0, -1, 1.0, 0.1, -2.5e-8, std::uint64_t{18446744073709551615ULL},
                                 std::int64_t{-9223372036854775807LL}});
  tree["literals"] = Json::array({true, false, nullptr});
  tree["empty"] = Json::object({{"o", Json::object()}, {"a", Json::array()}, {"s", ""}});
  EXPECT_EQ(dumpRemoteJson(tree), json::dump(tree));
  for (const Json& leaf : {Json("x"), Json(3), Json(nullptr), Json::array(), Json::object()})
    EXPECT_EQ(dumpRemoteJson(leaf), json::dump(leaf));
}

// The plain-text scan goes 64, 16 and 8 bytes at a time: a byte that is not plain must be
// found at every position and length, on the way in and out, as the general reader and
// writer see it.
TEST(RemoteJson, FindsEveryUnplainByteWhereverItStands) {
  // 0x00 and 0x1f are the ends of the control range, 0x80 is the first byte beyond ASCII, and 0xc3
  // opens a two-byte character that nothing here completes.
  const char unplain[] = {'"', '\\', '\x00', '\x1f', '\x7f', '\x80', '\xc3', '\xff'};
  // Lengths just under, at and over the 16 and 64 byte steps; 130 is two steps of 64 with 2 bytes
  // left over.
  for (std::size_t length : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{63},
                             std::size_t{64}, std::size_t{65}, std::size_t{130}}) {
    const std::string plain(length, 'k');
    std::string written;
    appendRemoteJsonText(written, plain);
    EXPECT_EQ(written, json::dump(Json(plain)));
    expectSameRead("[\"" + plain + "\"]");
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : unplain) {
        std::string text = plain;
        text[at] = c;
        std::string out;
        appendRemoteJsonText(out, text);
        EXPECT_EQ(out, json::dump(Json(text))) << length << " " << at << " " << int(c);
        // The byte goes in unescaped: a quote ends the string early and a backslash takes the next
        // character, even the closing quote, so the readers must agree on refusals as well.
        expectSameRead("[\"" + text + "\"]");
      }
    }
  }
}

// The group coder (four groups a step where the processor can) against a plain reading of
// base64, for both alphabets, every length around its steps and a stray character anywhere.
TEST(RemoteJson, Base64GroupsMatchAPlainCoder) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (const std::string& alphabet : {letters + "+/", letters + "-_"}) {
    const Base64Groups coder(alphabet.c_str());
    for (std::size_t groups = 0; groups < 40; ++groups) {
      std::vector<std::uint8_t> bytes(groups * 3);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 151 + groups * 7 + 3);
      std::string expected;
      for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Reference coding: three bytes make 24 bits, read off as four 6-bit indexes. With one
        // group the bytes are 10, 161 and 56, giving indexes 2, 42, 4 and 56, hence "CqE4".
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) expected += alphabet[v >> shift & 63];
      }
      std::string text(groups * 4, '?');
      coder.encode(bytes.data(), groups, text.data());
      ASSERT_EQ(text, expected) << alphabet << " " << groups;
      std::vector<std::uint8_t> back(groups * 3);
      ASSERT_TRUE(coder.decode(reinterpret_cast<const unsigned char*>(text.data()), groups, back.data()));
      EXPECT_EQ(back, bytes) << alphabet << " " << groups;
      // Every value of every character place, then a character outside the alphabet at each place.
      std::string all;
      // 5 has no factor in common with 64, so 64 characters in a row, 16 groups, use each letter
      // once. Whole groups have no spare bits, so such text must come back unchanged.
      for (std::size_t i = 0; i < groups * 4; ++i) all += alphabet[(i * 5 + groups) % 64];
      std::vector<std::uint8_t> decoded(groups * 3);
      ASSERT_TRUE(coder.decode(reinterpret_cast<const unsigned char*>(all.data()), groups, decoded.data()));
      std::string again(groups * 4, '?');
      coder.encode(decoded.data(), groups, again.data());
      EXPECT_EQ(again, all);
      for (std::size_t at = 0; at < all.size(); ++at) {
        // Besides padding and bytes above ASCII these are near misses: characters right beside the
        // ranges A-Z, a-z and 0-9, and the last two of the other alphabet, - and _ when + and /
        // are in use.
        for (char stray : {'=', '.', '\0', '\x80', '\xff', alphabet[62] == '+' ? '-' : '+', alphabet[63] == '/' ? '_' : '/',
                           '@', '[', '`', '{', ':'}) {
          std::string bad = all;
          bad[at] = stray;
          EXPECT_FALSE(coder.decode(reinterpret_cast<const unsigned char*>(bad.data()), groups, decoded.data()))
              << alphabet << " " << groups << " " << at << " " << int(stray);
        }
      }
    }
  }
}

TEST(RemoteJson, Base64UrlDecodesEveryLengthAndRefusesStrayBits) {
  for (std::size_t n = 0; n < 70; ++n) {
    Bytes bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    const std::string text = RemoteCrypto::base64UrlEncode(bytes);
    EXPECT_EQ(RemoteCrypto::base64UrlDecode(text), bytes) << n;
    // Padding is optional when decoding, so the text without its trailing = must give the same
    // bytes.
    std::string bare = text;
    while (!bare.empty() && bare.back() == '=') bare.pop_back();
    EXPECT_EQ(RemoteCrypto::base64UrlDecode(bare), bytes) << n;
  }
  // Two characters carry 12 bits for one byte; x is 49, binary 110001, so the four spare bits are
  // 0001.
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("-_v7-_v7-_v7-_v7-_v7-x=="));  // bits after the last byte
  // Three characters carry 18 bits for two bytes; B is 1, so the two spare bits aren't zero.
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("AAB="));
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("A"));
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("AA=A"));
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("AA==="));
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("AA*A"));
}

}  // namespace
}  // namespace corvane
