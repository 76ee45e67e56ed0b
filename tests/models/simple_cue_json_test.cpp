/*
 * Fixes the stored JSON form of SimpleCue byte for byte and checks that its two writers and two
 * readers agree. Single cues go from text to cue and back through roundTrip, with tail building
 * the long run of default keys they are compared with. For lists, dumpList must match the
 * serialized tree from listToJson, and parseList must read what listFromJson reads from a parsed
 * tree. The last test keeps a few cues after their lists are gone and checks that their text is
 * intact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <thread>

#include "base/background.h"
#include "base/json.h"
#include "app/models/simple_cue.h"

using namespace corvane;

namespace {

// Errors come back as marked text, so a failing case shows its reason in the comparison instead of
// stopping the whole table.
std::string roundTrip(const std::string& input) {
  auto parsed = json::parse(input);
  if (!parsed) return "<unparsable>";
  auto cue = SimpleCue::fromJson(*parsed);
  if (!cue) return "<failed: " + cue.failure().message + ">";
  return json::dump(cue.value().toJson());
}

// The stored form from "channel" on of a cue that sets nothing there, with some keys' texts
// replaced and optional keys appended at the end.
std::string tail(const std::map<std::string, std::string>& replaced = {}, const std::string& appended = "") {
  // A list of pairs and not a map, because the order of the keys is part of the expected bytes.
  // The optional keys balance, next_delay_ms, visual_group and color_value are missing here, since
  // a cue that does not set them does not write them.
  static const std::vector<std::pair<std::string, std::string>> defaults = {
      {"channel", "null"},
      {"group_id", "null"},
      {"parent_id", "null"},
      {"target_id", "null"},
      {"target_ids", "[]"},
      {"target_all", "false"},
      {"finish_loop", "false"},
      {"volume", "1.0"},
      {"volume_preset", "null"},
      {"loop", "false"},
      {"loop_count", "0"},
      {"fade_in", "0.0"},
      {"fade_out", "0.0"},
      {"start_at", "0.0"},
      {"end_at", "0.0"},
      {"has_error", "false"},
      {"module_params", "null"},
      {"is_child", "false"},
      {"parent_type", "\"none\""},
      {"delay_ms", "0"},
      {"notify_delay", "false"},
      {"is_locked", "false"},
      {"protect_until_finished", "false"},
      {"trigger_next", "false"},
      {"trigger_next_instant", "false"},
      {"tags", "[]"},
  };
  std::string out;
  for (const auto& [key, value] : defaults) {
    // Only keys from the list above are looked up, so a misspelt key in replaced has no effect and
    // the default text stays.
    const auto it = replaced.find(key);
    out += (out.empty() ? "" : ",") + ("\"" + key + "\":") + (it == replaced.end() ? value : it->second);
  }
  // The text starts without a comma and closes the object, so callers must end their own part with
  // a comma and add no brace. Appended keys land after tags, which suits color_value but not
  // optional keys that belong in the middle.
  return out + appended + "}";
}

// One table row: input is read and written back, and expected is the exact text that must come
// out. The name is printed when they differ.
struct ByteCase {
  const char* name;
  std::string input;
  std::string expected;
};

}  // namespace

TEST(SimpleCueJson, WritesTheExactStoredForm) {
  // Every key is set, the optional ones included, in the order in which they are written. Real
  // numbers keep their decimal point, as in 2.0, and whole numbers inside module_params stay
  // whole, so the text can serve as both input and expected output.
  const std::string full =
      R"({"id":"c1","type":"audio","title":"Intro","subtitle":"Act 1","path":"media/intro.mp3","channel":"A",)"
      R"("group_id":"g","parent_id":"p","target_id":"t0","target_ids":["t1","t2"],"target_all":true,)"
      R"("finish_loop":true,"volume":0.8,"volume_preset":"show","balance":-0.25,"loop":true,"loop_count":3,)"
      R"("fade_in":1.5,"fade_out":2.0,"start_at":0.5,"end_at":12.25,"has_error":true,)"
      R"("module_params":{"gain":1.0,"n":2,"nested":{"b":[1,2.0]},"soundMirrorEnabled":true},"is_child":true,)"
      R"("parent_type":"sequential","delay_ms":250,"next_delay_ms":1000,"visual_group":"vg","notify_delay":true,)"
      R"("is_locked":true,"protect_until_finished":true,"trigger_next":true,"trigger_next_instant":true,)"
      R"("tags":["corvane:hidden","x"],"color_value":4282682111})";

  // Out-of-range numbers are limited: volume 1.7 becomes 1.0, balance -3 becomes -1.0 and
  // loop_count 20000 becomes 10000. Integer keys do not take reals, so a delay_ms of 250.0 reads
  // as 0 and a loop_count of 3.0 as 0. A next_delay_ms of -4 and a balance of 0 are not written at
  // all.
  const std::vector<ByteCase> cases = {
      {"every field set survives unchanged", full, full},
      {"minimal cue gets every default", R"({"id":"a","type":"audio","title":"T","path":"x.mp3"})",
       R"({"id":"a","type":"audio","title":"T","subtitle":"","path":"x.mp3",)" + tail()},
      {"keys in another order are written in the fixed order",
       R"({"tags":["z"],"path":"p","type":"wait","id":"w","delay_ms":5})",
       R"({"id":"w","type":"wait","title":"","subtitle":"","path":"p",)" +
           tail({{"delay_ms", "5"}, {"tags", R"(["z"])"}})},
      {"loopExit reads as stopPlay with finish_loop", R"({"id":"l","type":"loopExit","finish_loop":false})",
       R"({"id":"l","type":"stopPlay","title":"","subtitle":"","path":"",)" + tail({{"finish_loop", "true"}})},
      {"play reads as audio and keeps has_error from the file", R"({"id":"p","type":"play","has_error":false})",
       R"({"id":"p","type":"audio","title":"","subtitle":"","path":"",)" + tail()},
      {"an unknown kind is written back under its own text, with has_error",
       R"({"id":"u","type":"laser","title":"Zap","loop_count":4,"module_params":{"k":1.0}})",
       R"({"id":"u","type":"laser","title":"Zap","subtitle":"","path":"",)"
       R"("channel":null,"group_id":null,"parent_id":null,"target_id":null,"target_ids":[],"target_all":false,)"
       R"("finish_loop":false,"volume":1.0,"volume_preset":null,"loop":false,"loop_count":4,"fade_in":0.0,)"
       R"("fade_out":0.0,"start_at":0.0,"end_at":0.0,"has_error":true,"module_params":{"k":1.0},"is_child":false,)"
       R"("parent_type":"none","delay_ms":0,"notify_delay":false,"is_locked":false,)"
       R"("protect_until_finished":false,"trigger_next":false,"trigger_next_instant":false,"tags":[]})"},
      {"a cue without a type is written back as (ausente)", R"({"id":"n"})",
       R"x({"id":"n","type":"(ausente)","title":"","subtitle":"","path":"",)x" + tail({{"has_error", "true"}})},
      {"a stored unknown stays unknown and keeps its has_error", R"({"id":"k","type":"unknown"})",
       R"({"id":"k","type":"unknown","title":"","subtitle":"","path":"",)" + tail()},
      {"numbers are clamped and integer keys take only integers",
       R"({"id":"c","type":"audio","volume":1.7,"balance":-3,"loop_count":20000,"fade_in":-1,"fade_out":2,)"
       R"("start_at":3,"end_at":-0.5,"delay_ms":250.0,"next_delay_ms":-4})",
       R"({"id":"c","type":"audio","title":"","subtitle":"","path":"",)"
       R"("channel":null,"group_id":null,"parent_id":null,"target_id":null,"target_ids":[],"target_all":false,)"
       R"("finish_loop":false,"volume":1.0,"volume_preset":null,"balance":-1.0,"loop":false,"loop_count":10000,)"
       R"("fade_in":0.0,"fade_out":2.0,"start_at":3.0,"end_at":0.0,"has_error":false,"module_params":null,)"
       R"("is_child":false,"parent_type":"none","delay_ms":0,"notify_delay":false,"is_locked":false,)"
       R"("protect_until_finished":false,"trigger_next":false,"trigger_next_instant":false,"tags":[]})"},
      {"lenient keys default what they cannot take",
       R"({"id":"z","type":"stop","volume":-3,"balance":0,"loop_count":3.0,"next_delay_ms":"9",)"
       R"("protect_until_finished":1,"visual_group":5,"module_params":[1],"parent_type":"diagonal"})",
       R"({"id":"z","type":"stop","title":"","subtitle":"","path":"",)" + tail({{"volume", "0.0"}})},
      {"null counts as absent",
       R"({"id":"q","type":"goto","title":null,"target_ids":null,"volume":null,"color_value":null,"loop":null})",
       R"({"id":"q","type":"goto","title":"","subtitle":"","path":"",)" + tail()},
      {"legacy audio-module routing becomes the sound mirror",
       R"({"id":"m","type":"audio","module_params":{"audioModuleEnabled":true,"moduleIndex":2,)"
       R"("audioModuleSlot":4,"module_control_id":9,"soundMirrorRev":"r1","keep":"yes"}})",
       R"({"id":"m","type":"audio","title":"","subtitle":"","path":"",)" +
           tail({{"module_params", R"({"keep":"yes","soundMirrorEnabled":true})"}})},
      {"a motor cue keeps its audio-module keys",
       R"({"id":"pl","type":"pluma","module_params":{"audioModuleEnabled":true,"moduleIndex":2}})",
       R"({"id":"pl","type":"pluma","title":"","subtitle":"","path":"",)" +
           tail({{"module_params", R"({"audioModuleEnabled":true,"moduleIndex":2})"}})},
      {"a negative color value is an integer like any other",
       R"({"id":"col","type":"light","color_value":-1,"parent_type":"parallel"})",
       R"({"id":"col","type":"light","title":"","subtitle":"","path":"",)" +
           tail({{"parent_type", R"("parallel")"}}, R"(,"color_value":-1)")},
  };
  // The rows also separate two sorts of unknown kind. An unrecognized text such as laser, or no
  // type at all, forces has_error to true, while the stored text "unknown" leaves has_error as the
  // file has it.
  for (const auto& c : cases) EXPECT_EQ(roundTrip(c.input), c.expected) << c.name;
}

TEST(SimpleCueJson, WrongKindsInCheckedKeysFailTheRead) {
  // Each row pairs a cue that has one bad value with the key its message must name. For
  // color_value even 1.0 is refused, and so is a number too large for a signed 64-bit integer,
  // whereas loop_count quietly falls back to its default.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"id":7})", "\"id\""},
      {R"({"type":3})", "\"type\""},
      {R"({"title":5})", "\"title\""},
      {R"({"path":["a"]})", "\"path\""},
      {R"({"channel":false})", "\"channel\""},
      {R"({"volume_preset":1})", "\"volume_preset\""},
      {R"({"target_ids":"a"})", "\"target_ids\""},
      {R"({"target_ids":["a",1]})", "\"target_ids\""},
      {R"({"tags":[null]})", "\"tags\""},
      {R"({"loop":"true"})", "\"loop\""},
      {R"({"is_locked":1})", "\"is_locked\""},
      {R"({"volume":"1"})", "\"volume\""},
      {R"({"balance":true})", "\"balance\""},
      {R"({"fade_in":{}})", "\"fade_in\""},
      {R"({"delay_ms":"250"})", "\"delay_ms\""},
      {R"({"parent_type":1})", "\"parent_type\""},
      {R"({"color_value":1.0})", "\"color_value\""},
      {R"({"color_value":"red"})", "\"color_value\""},
      {R"({"color_value":18446744073709551615})", "\"color_value\""},
      {R"({"type":"audio","finish_loop":"x"})", "\"finish_loop\""},
      {R"({"type":"audio","has_error":"x"})", "\"has_error\""},
  };
  for (const auto& [input, key] : cases) {
    auto cue = SimpleCue::fromJson(*json::parse(input));
    ASSERT_TRUE(cue.isFailure()) << input;
    // The quotes are part of the search, so a message about "volume_preset" cannot pass for one
    // about "volume".
    EXPECT_NE(cue.failure().message.find(key), std::string::npos) << input << " -> " << cue.failure().message;
  }
  // A cue must be an object; an array or a bare string fails before any key matters.
  EXPECT_TRUE(SimpleCue::fromJson(Json::array()).isFailure());
  EXPECT_TRUE(SimpleCue::fromJson(Json("cue")).isFailure());
}

TEST(SimpleCueJson, ForcedFlagsDoNotLookAtTheirKeys) {
  // The reader never inspects finish_loop for loopExit or has_error for an unknown kind.
  auto loopExit = SimpleCue::fromJson(*json::parse(R"({"type":"loopExit","finish_loop":"x"})"));
  // The same text in finish_loop fails the read when the type is audio.
  ASSERT_TRUE(loopExit);
  EXPECT_TRUE(loopExit.value().finishLoop());
  // The unrecognized kind sets the error flag by itself, and its own text stays available through
  // rawType for writing back.
  auto unknown = SimpleCue::fromJson(*json::parse(R"({"type":"fog","has_error":"x"})"));
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown.value().hasError());
  EXPECT_EQ(unknown.value().rawType(), "fog");
}

TEST(SimpleCueJson, ReadValuesHaveTheirKindsAndRanges) {
  // Negative counts and delays come out as 0, and the old type name play turns into audio.
  auto cue = SimpleCue::fromJson(*json::parse(
      R"({"id":"v","type":"play","loop_count":-5,"delay_ms":-3,"next_delay_ms":40,"volume":0,"tags":["a"]})"));
  ASSERT_TRUE(cue);
  const auto& c = cue.value();
  EXPECT_EQ(c.type(), CueType::audio);
  // A renamed kind is not an unknown one, so no original text is kept for it and it is written
  // back as audio.
  EXPECT_FALSE(c.rawType().has_value());
  EXPECT_EQ(c.loopCount(), 0);
  EXPECT_EQ(c.delayMs(), 0);
  EXPECT_EQ(c.nextDelayMs(), 40);
  // An explicit 0 must stay silent. Only a missing volume falls back to 1.0, as checked below, so
  // the reader has to tell absence from zero.
  EXPECT_EQ(c.volume(), 0.0);
  EXPECT_EQ(c.tags(), std::vector<std::string>{"a"});

  auto missingVolume = SimpleCue::fromJson(*json::parse(R"({"id":"m"})"));
  EXPECT_EQ(missingVolume.value().volume(), 1.0);
  // Text is not converted to a number here: "12" gives 0 and not 12, and the read still succeeds.
  auto textCount = SimpleCue::fromJson(*json::parse(R"({"id":"t","loop_count":"12"})"));
  EXPECT_EQ(textCount.value().loopCount(), 0);
}

TEST(SimpleCueJson, MissingOrEmptyIdsAreGeneratedAndDistinct) {
  // The first group is a time and the second a further number. Missing, empty and null ids must
  // all lead to this shape.
  const std::regex shape("^cue_([0-9]+)_([0-9]+)$");
  std::vector<std::string> ids;
  for (const char* input : {R"({"type":"audio"})", R"({"id":"","type":"audio"})", R"({"id":null})"}) {
    auto cue = SimpleCue::fromJson(*json::parse(input));
    ASSERT_TRUE(cue) << input;
    std::smatch m;
    // The match holds positions inside the id string of cue, so it is only used while cue is
    // alive.
    ASSERT_TRUE(std::regex_match(cue.value().id(), m, shape)) << cue.value().id();
    const auto micros = std::stoll(m[1].str());
    EXPECT_GT(micros, 1'600'000'000'000'000LL);  // microseconds, not milliseconds
    ids.push_back(cue.value().id());
  }
  // The three ids are made in quick succession and must still differ, so uniqueness cannot rest on
  // the time part alone.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_NE(ids[0], ids[2]);
}

TEST(SimpleCueJson, ListsReadInOrderAndFailOnTheFirstBadElement) {
  auto good = SimpleCue::listFromJson(*json::parse(R"([{"id":"a"},{"id":"b","type":"stop"}])"));
  ASSERT_TRUE(good);
  ASSERT_EQ(good.value().size(), 2u);
  EXPECT_EQ(good.value()[1].type(), CueType::stop);
  // Only the start is compared. The first cue has no type and is therefore written with the
  // placeholder text.
  EXPECT_EQ(json::dump(SimpleCue::listToJson(good.value())).rfind(R"x([{"id":"a","type":"(ausente)",)x", 0), 0u);

  auto notObject = SimpleCue::listFromJson(*json::parse(R"([{"id":"a"},3])"));
  ASSERT_TRUE(notObject.isFailure());
  // Positions count from zero, so the second element is cue 1. The good cue before it does not
  // save the list.
  EXPECT_EQ(notObject.failure().message, "cue 1: expected an object");
  auto badCue = SimpleCue::listFromJson(*json::parse(R"([{"id":"a"},{"id":"b"},{"title":1}])"));
  ASSERT_TRUE(badCue.isFailure());
  // For a bad key the position comes first and the cue's own message follows it.
  EXPECT_EQ(badCue.failure().message.rfind("cue 2: ", 0), 0u) << badCue.failure().message;
  EXPECT_TRUE(SimpleCue::listFromJson(Json::object()).isFailure());
}

TEST(SimpleCueJson, DirectListTextMatchesTheSerializerByteForByte) {
  // Besides plain text, these cover characters that need escaping, control characters, multi-byte
  // text and several kinds of malformed UTF-8. The text with a NUL gives its length of 10, because
  // otherwise the string would end at the NUL after three characters.
  const std::vector<std::string> texts = {"",
                                          "plain",
                                          "quote \" and \\ backslash",
                                          "tab\tnew\nline\r",
                                          std::string("nul\0inside", 10),
                                          "\x01\x1f\x7f",
                                          "Acção — ñ 日本語",
                                          "\xF0\x9F\x98\x80 emoji",
                                          "bad \xff byte",
                                          "overlong \xC0\x80",
                                          "surrogate \xED\xA0\x80",
                                          "cut \xE6\x97",
                                          "/slash"};
  // The fixed seed makes every run build the same cues, so a failure can be repeated.
  std::mt19937_64 random(42);
  std::vector<SimpleCue> cues;
  for (std::size_t i = 0; i < 400; ++i) {
    double real;
    // Random bits are copied into a double to reach values that no one would list by hand, such as
    // extreme exponents. NaN patterns are drawn again.
    do {
      const std::uint64_t bits = random();
      std::memcpy(&real, &bits, sizeof real);
    } while (std::isnan(real));
    // There are eleven numbers and thirteen texts, which share no factor, so the 400 cues meet
    // every pairing of text and volume. The fields below use shifted positions, so that one cue
    // carries different numbers: cue 1 has volume -0.0, balance 1.0 and fade-in 0.1.
    const double reals[] = {0.0, -0.0, 1.0, 0.1, 1e-7, 1e21, 1e15, 123456.789, 2.5e-300, real, -real};
    const auto& t = texts[i % texts.size()];
    // Adding the index keeps the id from being empty when the text is. A read replaces an empty id
    // with a generated one, which would differ between the two readers compared at the end.
    SimpleCue::Fields f{.id = t + std::to_string(i), .type = kAllCueTypes[i % kAllCueTypes.size()], .title = t};
    f.subtitle = texts[(i + 3) % texts.size()];
    if (i % 2) f.channel = t;
    f.targetIds = {t, "x"};
    f.volume = reals[i % 11];
    f.balance = reals[(i + 1) % 11];
    f.fadeIn = reals[(i + 2) % 11];
    // JSON has no number for infinity, so both writers must find the same way out. This happens
    // for cue 0 and every seventeenth after it.
    f.endAt = i % 17 == 0 ? std::numeric_limits<double>::infinity() : reals[(i + 5) % 11];
    f.loopCount = static_cast<int>(i);
    // Shifting by two leaves a value below 2 to the power of 62, so the conversion to a signed
    // integer cannot turn it negative.
    f.delayMs = static_cast<std::int64_t>(random() >> 2);
    // Two cues out of three have 0, which leaves the key out, so both the present and the missing
    // form are compared.
    f.nextDelayMs = i % 3 ? 0 : 7;
    if (i % 4 == 0) f.visualGroup = t;
    if (i % 5 == 0) f.colorValue = -static_cast<std::int64_t>(i);
    // Cue 0 gets an empty text here, so the writers also meet a rawType that is present but empty.
    if (i % 6 == 0) f.rawType = t;
    if (i % 7 == 0) {
      // These include the audio-module keys that reading turns into soundMirrorEnabled for an
      // audio cue and leaves alone for a pluma cue, so both readers have to apply that rule alike.
      f.moduleParams = std::make_shared<const Json>(
          Json{{"audioModuleEnabled", true}, {"moduleIndex", 2}, {"gain", reals[i % 11]}, {"name", t}});
    }
    f.tags = {t};
    cues.emplace_back(std::move(f));
  }
  const std::string text = SimpleCue::dumpList(cues);
  // The direct writer has to match the serializer in escapes, malformed bytes, number format, key
  // order and omitted keys all at once.
  EXPECT_EQ(text, json::dump(SimpleCue::listToJson(cues)));
  EXPECT_EQ(SimpleCue::dumpList({}), "[]");

  // Reading that text back directly gives what the tree reader gives.
  auto direct = SimpleCue::parseList(text);
  auto tree = SimpleCue::listFromJson(*json::parse(text));
  // Success also shows that malformed bytes were not copied into the output, because a raw 0xFF
  // byte makes parseList fail, as the next test checks.
  ASSERT_TRUE(direct);
  ASSERT_TRUE(tree);
  // The two readers are compared with each other and not with the input text, since reading limits
  // values such as volume and may change them.
  EXPECT_EQ(SimpleCue::dumpList(direct.value()), SimpleCue::dumpList(tree.value()));
}

TEST(SimpleCueJson, ParseListReadsLikeTheTreeReader) {
  // These hold what a direct reader can easily get wrong: unknown keys with nested values that
  // must be skipped whole, keys that occur twice, a null after a real value, and whitespace around
  // everything. Each cue has an id, as generated ids would make the outputs differ.
  const std::vector<std::string> lists = {
      "[]",
      R"([{"id":"a","type":"audio","volume":0.5,"module_params":{"x":{"y":[1,2.0,{"z":null}]},"x":3,"k":[]}},)"
      R"({"id":"b","type":"loopExit","unknown_key":{"deep":[[{"a":1}],{"b":[true]}]},"tags":["t"],"tags":["u"]},)"
      R"({"id":"c","type":"laser","title":"dup","title":null,"target_ids":["1","2"],"color_value":7}])",
      " [ {\"id\" : \"sp\" , \"type\" : \"stop\" } ] \n",
      SimpleCue::dumpList({SimpleCue("x", CueType::servo, "Servo", ""), SimpleCue("y", CueType::light, "L", "p")}),
  };
  for (const auto& text : lists) {
    auto tree = SimpleCue::listFromJson(*json::parse(text));
    auto direct = SimpleCue::parseList(text);
    ASSERT_TRUE(tree) << text;
    ASSERT_TRUE(direct) << text << " -> " << direct.failure().message;
    // Both results are written out again, so a difference in any stored field shows up as a
    // difference in text.
    EXPECT_EQ(SimpleCue::dumpList(direct.value()), SimpleCue::dumpList(tree.value())) << text;
  }

  // An empty message means that the row itself only demands a failure. Good cues at the start do
  // not help: text after the closing bracket, a trailing comma or an invalid byte still fails the
  // whole list.
  const std::vector<std::pair<std::string, std::string>> failures = {
      {R"({"id":"a"})", "cue list: expected a list"},
      {R"("text")", "cue list: expected a list"},
      {R"([{"id":"a"},3])", "cue 1: expected an object"},
      {R"([{"id":"a"},[]])", "cue 1: expected an object"},
      {R"([{"id":"a"},{"id":"b"},{"id":"c","title":1}])", ""},
      {R"([{"id":"a"}] trailing)", ""},
      {R"([{"id":"a",}])", ""},
      {"[{\"id\":\"\xff\"}]", ""},
      {"", ""},
  };
  for (const auto& [text, message] : failures) {
    auto direct = SimpleCue::parseList(text);
    ASSERT_TRUE(direct.isFailure()) << text;
    if (!message.empty()) {
      EXPECT_EQ(direct.failure().message, message) << text;
    }
    // Text that is not valid JSON has no tree to compare with, so for those rows the failure of
    // the direct reader is all that is checked.
    auto parsed = json::parse(text);
    if (parsed) {
      auto tree = SimpleCue::listFromJson(*parsed);
      ASSERT_TRUE(tree.isFailure()) << text;
      // Messages must agree only when the top level is a list; for other kinds the tree reader
      // merely has to fail. Empty text does not parse, so front() is never called on it.
      if (text.front() == '[') {
        EXPECT_EQ(direct.failure().message, tree.failure().message) << text;
      }
    }
  }
}

// The cues of a read share their memory in blocks, which are freed on the worker pool once
// their last cue is gone: cues kept after their list is dropped, and cues of a second read,
// must outlive the freeing of everything around them.
TEST(SimpleCueJson, CuesKeptFromAReadListOutliveTheRest) {
  // The number appears in both id and title, so each cue can later be checked against itself. The
  // titles are too long for the usual in-place string storage, which makes them depend on
  // separately held memory.
  std::vector<SimpleCue> written;
  for (int i = 0; i < 300; ++i) {
    written.emplace_back("cue_" + std::to_string(i), CueType::wait,
                         "A title long enough to be allocated " + std::to_string(i), "");
  }
  const std::string text = SimpleCue::dumpList(written);
  // The copies live outside the loop, so they remain when the list they came from is destroyed at
  // the end of each round.
  std::vector<SimpleCue> kept;
  for (int round = 0; round < 3; ++round) {
    auto read = SimpleCue::parseList(text);
    ASSERT_TRUE(read);
    // Starting at the round number and stepping by 97 takes cues 0, 97, 194 and 291 in round 0,
    // then 1, 98, 195 and 292, then 2, 99, 196 and 293. They are spread over the list, with many
    // dropped cues between them.
    for (std::size_t i = static_cast<std::size_t>(round); i < read.value().size(); i += 97) {
      kept.push_back(read.value()[i]);
    }
  }
  // Every other block is gone by now, or going on a worker while these are read.
  for (int pass = 0; pass < 100 && !ThreadPool::shared().isIdle(); ++pass) std::this_thread::yield();
  // Three rounds with four cues each. The wait above is limited to 100 yields, so the checks may
  // also run while memory is still being freed, and they have to hold in both situations.
  ASSERT_EQ(kept.size(), 12u);
  for (const SimpleCue& cue : kept) {
    // Dropping the four characters of "cue_" leaves the number that the title must end with, so
    // damaged or mixed-up text in either field is noticed.
    const std::string n = cue.id().substr(4);
    EXPECT_EQ(cue.title(), "A title long enough to be allocated " + n);
  }
}
