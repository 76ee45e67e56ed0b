/*
 * Compares readJsonEvents with nlohmann's SAX parser by turning the events of both into text logs
 * and requiring equal logs and equal results. Each document goes through agree(), which runs
 * nlohmann once and our reader up to twice, with texts as strings and then as views. The documents
 * come from a fixed list of edge cases, from the prefixes of one small document and from a seeded
 * random generator that also damages its output. Nesting past json::kMaxDepth is the one place
 * where the two are expected to differ, so that test compares the logs directly instead of using
 * agree().
 */
#include "base/json_event_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Logs every event as text; stops (returns false) once it has logged `stopAfter` events.
class Recorder : public nlohmann::json_sax<Json> {
 public:
  // The event that reaches the limit is still logged before the handler returns false, so a limit
  // of 1 keeps one event.
  explicit Recorder(std::size_t stopAfter) : _stopAfter(stopAfter) {}
  std::vector<std::string> events;

  bool null() override { return log("null"); }
  bool boolean(bool v) override { return log(v ? "true" : "false"); }
  // The prefix keeps the two integer callbacks apart: nlohmann reports 1 as unsigned, logged "uint
  // 1", and -1 as signed, logged "int -1". A reader that picks the wrong callback for the same
  // value therefore fails the comparison.
  bool number_integer(number_integer_t v) override { return log("int " + std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return log("uint " + std::to_string(v)); }
  // "%a" writes the double in hexadecimal without rounding, so two results that differ only in the
  // last bit give different logs. The raw text is logged as well, which makes both readers hand
  // over the same spelling of the number.
  bool number_float(number_float_t v, const string_t& raw) override {
    char bits[64];
    std::snprintf(bits, sizeof bits, "%a", v);
    return log("float " + std::string(bits) + " " + raw);
  }
  bool string(string_t& v) override { return log("string " + v); }
  bool binary(binary_t&) override { return log("binary"); }
  // The size argument is part of the log, here and for arrays, so our reader must pass the same
  // value as nlohmann even where the count is not yet known.
  bool start_object(std::size_t n) override { return log("{ " + std::to_string(n)); }
  bool key(string_t& k) override { return log("key " + k); }
  bool end_object() override { return log("}"); }
  bool start_array(std::size_t n) override { return log("[ " + std::to_string(n)); }
  bool end_array() override { return log("]"); }
  // Only the fact of an error is compared, not its position or wording, so the two readers may
  // describe it differently as long as the message is not empty. The event is added without regard
  // to the stop limit.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    EXPECT_NE(std::string(e.what()), "");
    events.emplace_back("error");
    return false;
  }

 private:
  bool log(std::string event) {
    events.push_back(std::move(event));
    return events.size() < _stopAfter;
  }
  std::size_t _stopAfter;
};

// The same log, with keys, strings and reals taken as views.
class TextRecorder final : public Recorder, public JsonTextEvents {
 public:
  using Recorder::Recorder;
  // key() takes a non-const string reference, which a view cannot bind to, hence the copy. Going
  // through the same logging methods gives views and strings identical log lines.
  bool keyText(std::string_view k) override {
    std::string copy(k);
    return key(copy);
  }
  bool stringText(std::string_view v) override {
    std::string copy(v);
    return string(copy);
  }
  bool realText(double v, std::string_view raw) override { return number_float(v, std::string(raw)); }
};

// What one run gave: the reader's own return value and the log. Both are compared, since two
// readers could send the same events and still disagree on whether the document was accepted.
struct Outcome {
  bool ok = false;
  std::vector<std::string> events;
};

// A limit no log reaches, so the handler keeps returning true until an error.
constexpr std::size_t kNoStop = std::numeric_limits<std::size_t>::max();

// Both readers see a buffer of exactly the document's size, so a read past its end trips ASan.
Outcome readWithNlohmann(const std::string& text, std::size_t stopAfter = kNoStop) {
  const std::vector<char> exact(text.begin(), text.end());
  Recorder recorder(stopAfter);
  Outcome out;
  try {
    out.ok = Json::sax_parse(exact.data(), exact.data() + exact.size(), &recorder);
  } catch (const std::exception& e) {
    // No other log line starts with "threw", so an exception from nlohmann shows up as a
    // disagreement instead of ending the test.
    recorder.events.push_back(std::string("threw ") + e.what());
  }
  out.events = std::move(recorder.events);
  return out;
}

Outcome readWithOurs(const std::string& text, std::size_t stopAfter = kNoStop, bool asViews = false) {
  const std::vector<char> exact(text.begin(), text.end());
  const std::string_view document(exact.data(), exact.size());
  Outcome out;
  if (asViews) {
    TextRecorder recorder(stopAfter);
    // One object serves both as the event handler and as the receiver of texts, so all events land
    // in a single log in the order they arrive.
    out.ok = readJsonEvents(document, recorder, recorder);
    out.events = std::move(recorder.events);
  } else {
    Recorder recorder(stopAfter);
    out.ok = readJsonEvents(document, recorder);
    out.events = std::move(recorder.events);
  }
  return out;
}

std::string printable(const std::string& text) {
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up compare as large values and print as
  // two hex digits; a negative char would be widened to more. The cut at 200 bytes keeps reports
  // on the deeply nested documents readable.
  for (unsigned char c : text.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// True when both readers agree, ours handing texts over as strings and as views; reports the
// first difference otherwise.
::testing::AssertionResult agree(const std::string& text, std::size_t stopAfter = kNoStop) {
  const Outcome theirs = readWithNlohmann(text, stopAfter);
  // The views run happens only once the strings run has agreed. `ours` and `form` thus describe
  // the run that failed when the report below is built.
  Outcome ours = readWithOurs(text, stopAfter);
  const char* form = "strings";
  if (theirs.ok == ours.ok && theirs.events == ours.events) {
    ours = readWithOurs(text, stopAfter, true);
    form = "views";
    if (theirs.ok == ours.ok && theirs.events == ours.events) return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure()
                 << "document: " << printable(text) << "\n  nlohmann " << (theirs.ok ? "accepts" : "rejects")
                 << ", ours (" << form << ") " << (ours.ok ? "accepts" : "rejects");
  for (std::size_t i = 0; i < std::max(theirs.events.size(), ours.events.size()); ++i) {
    const std::string a = i < theirs.events.size() ? theirs.events[i] : "<none>";
    const std::string b = i < ours.events.size() ? ours.events[i] : "<none>";
    if (a != b) return failure << "\n  event " << i << ": nlohmann " << printable(a) << " | ours " << printable(b);
  }
  return failure;
}

std::vector<std::string> edgeDocuments() {
  // Documents with a NUL byte are built with an explicit length, because a std::string made from a
  // plain literal would end at the first NUL.
  std::vector<std::string> docs = {
      // Input boundaries, byte order mark, whitespace.
      "",
      " ",
      "\xEF\xBB\xBF[]",
      "\xEF\xBB\xBF",
      "\xEF\xBB[]",
      "\xEF",
      " \xEF\xBB\xBF[]",
      "[\xEF\xBB\xBF]",
      " \t\r\n[ \t\r\n1 \t\r\n, 2 ] \t\r\n",
      "\f[]",
      "\v[]",
      "[\xC2\xA0]",
      std::string("[1]\0", 4),
      std::string("[1]\0garbage", 11),
      std::string("[\0]", 3),
      std::string("1 \0 2", 5),
      std::string("\0", 1),
      "/* c */ []",
      "[] // c",
      "# x",
      "[1]]",
      "{}}",
      "[] []",
      "[]x",
      "1 2",
      "\"a\" \"b\"",
      // Literals.
      "true",
      "false",
      "null",
      "tru",
      "nul",
      "fals",
      "falsy",
      "truex",
      "nulll",
      "True",
      "NaN",
      "Infinity",
      "-Infinity",
      "[true,false,null]",
      // Containers.
      "[]",
      "{}",
      "[[]]",
      "{\"a\":{}}",
      "[{}]",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\":}",
      "{1:2}",
      "{\"a\" 1}",
      "[1 2]",
      "[1,,2]",
      "{,}",
      "]",
      "}",
      "[}",
      "{]",
      ":",
      ",",
      "{\"a\":1,\"a\":2}",
      "{\"\":\"\"}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":[1,{\"b\":null}],\"c\":{\"d\":[[]]}}",
      "[\"a\":1]",
      "{\"a\",1}",
      // Escapes and surrogates.
      R"(["\"\\\/\b\f\n\r\t"])",
      R"(["\u0041\u00e9\u20AC\uFFFF\ufffe"])",
      R"(["\u0000"])",
      R"(["\x"])",
      R"(["\u12"])",
      R"(["\u12G4"])",
      "[\"\\",
      "[\"\\u",
      "[\"\\u00",
      R"(["\'"])",
      R"(["\U0041"])",
      R"("\uD83D\uDE00")",
      R"("\uD83D")",
      R"("\uD83Dx")",
      R"("\uD83D\u0041")",
      R"("\uDE00\uD83D")",
      R"("\uDBFF\uDFFF")",
      R"("\uD800\uDC00")",
      R"("\uD83D\")",
      R"("\uD83D\u")",
      R"("\uDFFF")",
      R"("\uD83D\uD83D")",
      R"("\uD83D\\uDE00")",
      "\"\\uD83D\\uDE0",
      R"({"\ud83d\ude00":1})",
      // Numbers at the integer edges and beyond.
      "0",
      "-0",
      "-0.0",
      "0.0",
      "1",
      "-1",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775807",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999999",
      "-99999999999999999999999",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "5e-324",
      "2e-324",
      "3e-324",
      "2.4703282292062328e-324",
      "2.4703282292062327e-324",
      "0.1",
      "1E+2",
      "1e-2",
      "1E2",
      "1.5e308",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "2.2250738585072011e-308",
      "01",
      "-01",
      "00",
      "1.",
      "1.e2",
      ".5",
      "-",
      "--1",
      "+1",
      "1e",
      "1e+",
      "1E-",
      "0x10",
      "1.0e+",
      "123abc",
      "0e0",
      "0e-0",
      "-0e+00",
      "1e0000000000000000000001",
      "1e-99999999999999999999",
      "1e99999999999999999999",
      "0.000000000000000000000000000000000000000001e-300",
      "0.000000000000000000000000000000000000000001e-290",
      "1" + std::string(400, '0'),
      "1" + std::string(400, '0') + "e-400",
      "0." + std::string(400, '0') + "1",
      "0." + std::string(400, '0') + "1e-300",
      "0." + std::string(400, '0') + "1e700",
      "-1.5E-7",
      "[-]",
      "[1.]",
      "[01]",
      "[0,-0,1e5,1.25]",
      "{\"n\":-0}",
      "123456789012345678901234567890.5e-10",
      "1.0000000000000002",
      "9007199254740993",
      "9007199254740993.0",
      "0.30000000000000004",
      "4.9406564584124654e-324",
  };
  // Every kind of ill-formed UTF-8 next to well-formed neighbours, in values and keys, and cut short.
  const std::vector<std::string> sequences = {
      "\x80",
      "\xBF",
      "\xC0\x80",
      "\xC1\xBF",
      "\xC2\x80",
      "\xC2",
      "\xC2\x20",
      "\xC2\xC0",
      "\xDF\xBF",
      "\xE0\x80\x80",
      "\xE0\x9F\xBF",
      "\xE0\xA0\x80",
      "\xE1\x80",
      "\xE1\x80\x7F",
      "\xEC\xBF\xBF",
      "\xED\x9F\xBF",
      "\xED\xA0\x80",
      "\xED\xBF\xBF",
      "\xEE\x80\x80",
      "\xEF\xBF\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xF0\x90\x80\x80",
      "\xF1\x80\x80",
      "\xF1\x80\x80\x80",
      "\xF3\xBF\xBF\xBF",
      "\xF4\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xF8\x88\x80\x80\x80",
      "\xFE",
      "\xFF",
      "\xC3\xA9\x80",
  };
  // Five settings for each sequence: a whole text, between ASCII letters, a key, cut off by the
  // end of the input, and bare outside a text.
  for (const auto& s : sequences) {
    docs.push_back("[\"" + s + "\"]");
    docs.push_back("[\"a" + s + "b\"]");
    docs.push_back("{\"" + s + "\":1}");
    docs.push_back("\"" + s);
    docs.push_back("[" + s + "]");
  }
  // Control characters must be escaped; DEL need not be.
  for (int c = 0; c <= 0x20; ++c) docs.push_back("[\"a" + std::string(1, static_cast<char>(c)) + "\"]");
  docs.push_back("[\"\x7F\"]");
  // Long texts are scanned a word at a time: each byte a text cannot hold as it is, at every
  // place in and around a word, in a value and in a key, and a text cut short.
  for (const std::string special : {"\"", "\\n", "\\u00e9", "\x01", "\x7F", "\xC3\xA9", "\xC3", "\xFF", "~", " "}) {
    // The filler is 19 letters in all, so the special piece moves from the very start to offset
    // 17, where two letters still follow. With 8-byte words that crosses two word boundaries.
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string text = std::string(at, 'a') + special + std::string(19 - at, 'b');
      docs.push_back("[\"" + text + "\"]");
      docs.push_back("{\"" + text + "\":\"" + text + "\"}");
      docs.push_back("[\"" + text);
    }
  }
  // Nesting as deep as allowed (less the two levels the callers wrap around), closed and
  // unclosed; deeper is refused (see below).
  const std::size_t deep = json::kMaxDepth - 2;
  docs.push_back(std::string(deep, '[') + std::string(deep, ']'));
  docs.push_back(std::string(deep, '['));
  std::string objects;
  // Each level opens an object and gives its key; the innermost value is the 1 added below. The
  // second document lacks one closing brace, so its error comes only at the end of the input.
  for (std::size_t i = 0; i < deep; ++i) objects += "{\"a\":";
  docs.push_back(objects + "1" + std::string(deep, '}'));
  docs.push_back(objects + "1" + std::string(deep - 1, '}'));
  return docs;
}

// Wrapping can turn the verdict around: the empty document is refused alone, but becomes the valid
// "[]" as an array element. It also puts a byte order mark or a stray bracket in the middle of the
// input.
TEST(JsonEventReader, MatchesNlohmannOnEdgeDocuments) {
  for (const auto& doc : edgeDocuments()) {
    EXPECT_TRUE(agree(doc));
    // The same document as an array element and as an object value.
    EXPECT_TRUE(agree("[" + doc + "]"));
    EXPECT_TRUE(agree("{\"k\": " + doc + " }"));
  }
}

// Past the limit our reader stops at the first bracket too deep, having given exactly the
// events nlohmann gives up to it (nlohmann itself reads on).
TEST(JsonEventReader, RefusesNestingPastTheLimitAtTheBracketThatPassesIt) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t eventsBefore;  // nlohmann's events before that bracket
  };
  const std::size_t limit = json::kMaxDepth;
  std::string objects;
  // The count has to stay above json::kMaxDepth, or the "objects" case would no longer pass the
  // limit.
  for (std::size_t i = 0; i < 3000; ++i) objects += "{\"a\":";
  // An array level gives one event and an object level two, its start and its key, hence limit and
  // 2 * limit. In "after siblings" the text up to the second comma at the outer level gives 7
  // events and leaves one array open; limit - 1 more brackets fit, so 7 + limit - 1 = 6 + limit.
  // That case also shows that closed arrays no longer count towards the depth.
  const Case cases[] = {
      {"arrays, closed", std::string(10000, '[') + std::string(10000, ']'), limit},
      {"arrays, unclosed", std::string(10000, '['), limit},
      {"one past the limit", std::string(limit + 1, '[') + std::string(limit + 1, ']'), limit},
      {"an empty one past the limit", std::string(limit, '[') + "[]" + std::string(limit, ']'), limit},
      {"objects", objects + "1" + std::string(3000, '}'), 2 * limit},
      {"after siblings", "[1,[2,[]]," + std::string(limit, '[') + std::string(limit, ']') + "]", 6 + limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome theirs = readWithNlohmann(c.text);
    const Outcome ours = readWithOurs(c.text);
    // nlohmann must have gone further than our reader, which proves that the limit and not the
    // document stopped ours. It also keeps the std::equal below inside nlohmann's log.
    ASSERT_GT(theirs.events.size(), c.eventsBefore + 1);
    ASSERT_FALSE(ours.ok);
    // The extra event is the error: the bracket that passes the limit is not reported as a start.
    ASSERT_EQ(ours.events.size(), c.eventsBefore + 1);
    EXPECT_EQ(ours.events.back(), "error");
    EXPECT_TRUE(std::equal(ours.events.begin(), ours.events.end() - 1, theirs.events.begin()));
  }
}

const std::string kSmallDocument =
    "\xEF\xBB\xBF{\"a\":[1,-2,3.5e+1,-0,true,false,null,\"\\u00e9\\ud83d\\ude00x\\n\"],"
    "\"b\" : {\"c\":[ ]},\"d\":\"\xC3\xA9\xF0\x9F\x98\x80\",\"e\":{}, \"f\":18446744073709551615}";

TEST(JsonEventReader, MatchesNlohmannOnEveryPrefix) {
  // Without this check, both readers rejecting the document early would count as agreement and the
  // prefixes would test little.
  ASSERT_TRUE(readWithOurs(kSmallDocument).ok);
  for (std::size_t n = 0; n <= kSmallDocument.size(); ++n) EXPECT_TRUE(agree(kSmallDocument.substr(0, n)));
}

// Stops once at each event, the last one included. The size check shows that our reader sends
// nothing more after a refusal, not even a parse error, which would make the log one longer.
TEST(JsonEventReader, HandlerReturningFalseStopsAtTheSameEvent) {
  const std::size_t total = readWithOurs(kSmallDocument).events.size();
  for (std::size_t stop = 1; stop <= total; ++stop) {
    EXPECT_TRUE(agree(kSmallDocument, stop));
    EXPECT_EQ(readWithOurs(kSmallDocument, stop).events.size(), stop);
  }
}

// Random documents built from the grammar (with odd numbers, escapes and raw UTF-8), then
// randomly damaged; both readers must agree on every one.
class DocumentGenerator {
 public:
  // A fixed seed repeats the same documents on every run with one standard library. How
  // uniform_int_distribution maps the engine's numbers is left to the implementation, so another
  // library may produce different ones.
  explicit DocumentGenerator(unsigned seed) : _rng(seed) {}

  std::string document() {
    std::string out;
    space(out);
    value(out, 0);
    space(out);
    return out;
  }

  // Makes one to three edits on its own copy. It stops early when a cut or an erase has emptied
  // the document, since pick() needs a range that is not empty.
  std::string mutate(std::string doc) {
    static const std::string kBytes = "\"\\,:[]{}0-+.eE \x80\xC3\xED\xF4\xEFu1tn\x01";
    const int edits = pick(1, 3);
    for (int i = 0; i < edits && !doc.empty(); ++i) {
      const auto at = static_cast<std::size_t>(pick(0, static_cast<int>(doc.size()) - 1));
      // Three times in four the byte comes from kBytes, which holds characters that matter to the
      // grammar and pieces of UTF-8; otherwise it is any byte at all.
      const char byte =
          pick(0, 3) == 0 ? static_cast<char>(pick(0, 255)) : kBytes[pick(0, static_cast<int>(kBytes.size()) - 1)];
      switch (pick(0, 3)) {
        case 0:
          doc[at] = byte;
          break;
        case 1:
          // The byte goes in front of an existing one, so nothing is appended after the end.
          doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(at), byte);
          break;
        case 2:
          doc.erase(at, 1);
          break;
        default:
          doc.resize(at);
          break;
      }
    }
    return doc;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }

  // Each further character has a chance of one in five, so four gaps out of five stay empty.
  void space(std::string& out) {
    static const char kSpace[] = {' ', '\t', '\r', '\n'};
    while (pick(0, 4) == 0) out += kSpace[pick(0, 3)];
  }

  void value(std::string& out, int depth) {
    // Arrays and objects are possible at depths 0 to 5 only, which bounds the nesting at six
    // levels. Below that limit 2 kinds in 7 are containers with 2 children on average, about 0.57
    // new containers per value, so documents tend to stay small.
    const int kind = depth > 5 ? pick(0, 4) : pick(0, 6);
    switch (kind) {
      case 0:
        out += pick(0, 2) == 0 ? "null" : pick(0, 1) ? "true" : "false";
        break;
      case 1:
      case 2:
        number(out);
        break;
      case 3:
      case 4:
        string(out);
        break;
      case 5: {
        out += '[';
        const int n = pick(0, 4);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          space(out);
          value(out, depth + 1);
          space(out);
        }
        out += ']';
        break;
      }
      default: {
        out += '{';
        const int n = pick(0, 4);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          space(out);
          // Keys are drawn like any other text, so empty and repeated keys occur within one
          // object.
          string(out);
          space(out);
          out += ':';
          space(out);
          value(out, depth + 1);
        }
        out += '}';
      }
    }
  }

  void digits(std::string& out, int lo, int hi) {
    const int n = pick(lo, hi);
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + pick(0, 9));
  }

  void number(std::string& out) {
    static const char* const kEdges[] = {"9223372036854775807",
                                         "-9223372036854775808",
                                         "18446744073709551615",
                                         "18446744073709551616",
                                         "-9223372036854775809",
                                         "-0",
                                         "1e308",
                                         "1e309",
                                         "4.9e-324",
                                         "2e-324",
                                         "0.1",
                                         "1E+2"};
    if (pick(0, 5) == 0) {
      // The upper bound must follow the length of kEdges, which has 12 entries.
      out += kEdges[pick(0, 11)];
      return;
    }
    if (pick(0, 1)) out += '-';
    // A leading zero stands alone, as JSON allows no digit after it. Otherwise the first digit is
    // 1 to 9 and up to 22 follow, which goes well past the 20 digits of the largest 64-bit
    // integer.
    if (pick(0, 3) == 0) {
      out += '0';
    } else {
      out += static_cast<char>('1' + pick(0, 8));
      digits(out, 0, 22);
    }
    if (pick(0, 2) == 0) {
      out += '.';
      digits(out, 1, 20);
    }
    if (pick(0, 2) == 0) {
      out += pick(0, 1) ? 'e' : 'E';
      if (pick(0, 1)) out += pick(0, 1) ? '+' : '-';
      // Three digits allow exponents up to 999, far outside the range of a double, so overflow and
      // underflow turn up as well.
      digits(out, 1, 3);
    }
  }

  void string(std::string& out) {
    static const char* const kPieces[] = {"a",
                                          "Z",
                                          " ",
                                          "\\\"",
                                          "\\\\",
                                          "\\/",
                                          "\\b",
                                          "\\f",
                                          "\\n",
                                          "\\r",
                                          "\\t",
                                          "\\u0041",
                                          "\\u00E9",
                                          "\\u20ac",
                                          "\\u0000",
                                          "\\uD83D\\uDE00",
                                          "\\udbff\\udfff",
                                          "\xC3\xA9",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "\xEF\xBF\xBF",
                                          "\x7F",
                                          "\\uD83D",
                                          "\\uDE00",
                                          "\xED\xA0\x80",
                                          "\xC0\xAF"};
    out += '"';
    const int n = pick(0, 6);
    // Entries 0 to 21 are well formed and the last four are not: two lone surrogate escapes and
    // two bad UTF-8 sequences. Only the final piece may be one of those, so a lone high surrogate
    // cannot be completed by a following low one, and a text holds at most one bad piece. New
    // pieces must go on the right side of that border, with both bounds adjusted.
    for (int i = 0; i < n; ++i) out += kPieces[pick(0, i == n - 1 ? 25 : 21)];
    out += '"';
  }

  std::mt19937 _rng;
};

TEST(JsonEventReader, MatchesNlohmannOnRandomAndDamagedDocuments) {
  DocumentGenerator generator(20240611);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string doc = generator.document();
    ASSERT_TRUE(agree(doc));
    // agree() has already passed here, so our reader's verdict is also nlohmann's.
    accepted += readWithOurs(doc).ok ? 1 : 0;
    ASSERT_TRUE(agree(generator.mutate(doc)));
    // Damaging twice gives up to six edits, for documents further from valid than the single round
    // above.
    ASSERT_TRUE(agree(generator.mutate(generator.mutate(doc))));
  }
  // The generator must mostly produce valid documents, or the mutations test little.
  EXPECT_GT(accepted, 1500);
}

}  // namespace
}  // namespace corvane
