/*
 * Checks the rules that strip personal data from log text, from three sides. Fixed tables give
 * exact input and output for the full redact pass, sanitize applies the same rules to the string
 * values inside a JSON context, and very long inputs exercise stack use. The last test runs the
 * separate steps one by one against regular expressions that serve as their specification, over
 * generated texts. A change to a step's pattern therefore needs the matching reference expression
 * changed too.
 */
#include "app/foundation/log_redaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace corvane;
namespace lr = corvane::log_redaction;

namespace {

struct Case {
  const char* input;
  const char* expected;
};

}  // namespace

TEST(LogRedaction, HidesPersonalDataInTheFixedOrder) {
  const std::vector<Case> cases = {
      {"Contato: maria.silva@example.com falhou", "Contato: [email redacted] falhou"},
      {"MAIL Ana.B+show@Teatro-Sul.COM.BR;", "MAIL [email redacted];"},
      {"Host 192.168.0.10 MAC AA:bb:CC:dd:EE:0f ok", "Host [ip redacted] MAC [mac redacted] ok"},
      {"Arquivo C:\\Users\\Ana\\Music\\a.mp3, tocando", "Arquivo [local path redacted], tocando"},
      {"(d:\\shows\\x) e", "([local path redacted]) e"},
      {"/storage/emulated/0/a.mp3 /sdcard/b /data/user/0/c /private/var/d /var/mobile/e",
       "[local path redacted] [local path redacted] [local path redacted] [local path redacted] "
       "[local path redacted]"},
      {"uid: abcdefghij", "uid=***efghij"},
      {"userUid=abcdefghij fim", "userUid=***efghij fim"},
      {"uid : abcdef", "uid=***abcdef"},
      {"uid: abcde", "uid: abcde"},
      {"myuid: abcdefghij", "myuid: abcdefghij"},
      // The e-mail step runs before the IPv4 step, so a numeric domain is one e-mail.
      {"ana@10.0.0.1.com", "[email redacted]"},
      {"ana@10.0.0.1", "ana@[ip redacted]"},
      {"1234.1.1.1 e 1.2.3.4.5", "1234.1.1.1 e [ip redacted].5"},
      {"v1.2.3.4 x", "v1.2.3.4 x"},
      {"sem dados pessoais", "sem dados pessoais"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lr::redact(c.input), c.expected) << c.input;
}

TEST(LogRedaction, HidesLinuxHomeFoldersButNotAddressPaths) {
  const std::vector<Case> cases = {
      {"/home/ana/Música/show.wav; next", "[local path redacted]; next"},
      {"falhou: /root/.config/corvane", "falhou: [local path redacted]"},
      {"file:///home/ana/a.wav", "file://[local path redacted]"},
      {"path=/home/ana", "path=[local path redacted]"},
      {"/root", "[local path redacted]"},
      {"https://example.com/home/page", "https://example.com/home/page"},
      {"/rootfs/x /home/ /homes/a", "/rootfs/x /home/ /homes/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(lr::redact(c.input), c.expected) << c.input;
}

TEST(LogRedaction, ContextTextsAreRedactedKeysAndOtherValuesKept) {
  // The address used as a key must survive, since only values are rewritten. Its value is an array
  // holding a string and an object, which makes sanitize go down through both kinds of nesting.
  Json ctx = {{"1", "escreva para x@y.com"},
              {"n", 3},
              {"r", 1.5},
              {"ok", true},
              {"none", nullptr},
              {"user@x.com", {"10.0.0.1", {{"p", "C:\\a\\b"}}}}};
  Json out = lr::sanitize(ctx);
  // The comparison is on dumped text, so it also fixes the key order, which is the order of
  // insertion, and shows that numbers, booleans and null keep their types.
  EXPECT_EQ(out.dump(), R"({"1":"escreva para [email redacted]","n":3,"r":1.5,"ok":true,"none":null,)"
                        R"("user@x.com":["[ip redacted]",{"p":"[local path redacted]"}]})");
  // A bare string at the top level is redacted as well, not just strings inside an object or
  // array.
  EXPECT_EQ(lr::sanitize(Json("uid=abcdefgh")), Json("uid=***cdefgh"));
}

TEST(LogRedaction, LongTextsDoNotExhaustTheStack) {
  // libstdc++'s std::regex overflows the stack on this input.
  std::string path = "C:\\" + std::string(400'000, 'a') + " fim";
  EXPECT_EQ(lr::redact(path), "[local path redacted] fim");
  std::string mail(300'000, 'a');
  mail += "@b.com";
  EXPECT_EQ(lr::redact(mail), "[email redacted]");
}

// Each hand-written step answers exactly as its regular expression does, on many short
// texts built from the pieces the patterns care about.
TEST(LogRedaction, StepsAgreeWithTheirRegularExpressions) {
  using Step = std::function<std::string(std::string_view)>;
  // The compiled expression sits behind a shared pointer so that copies of the returned Step share
  // it instead of copying the regex.
  auto regexStep = [](std::string pattern, std::regex::flag_type flags, std::string replacement) {
    auto re = std::make_shared<std::regex>(pattern, std::regex::ECMAScript | flags);
    return Step([re, replacement](std::string_view s) { return std::regex_replace(std::string(s), *re, replacement); });
  };
  // User ids need their own loop: the replacement takes the last six characters of the second
  // group, which a regex_replace format string cannot express.
  auto userIdsByRegex = [](std::string_view text) {
    static const std::regex re(R"(\b(uid|userUid)\s*[:=]\s*([A-Za-z0-9_-]{6,}))");
    std::string s(text), out;
    auto last = s.cbegin();
    for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) {
      // Copies the untouched text between the previous match and this one; the append after the
      // loop adds the tail, or the whole text when nothing matched.
      out.append(last, (*it)[0].first);
      std::string id = (*it)[2].str();
      out += (*it)[1].str() + "=***" + id.substr(id.size() - 6);
      // The subtraction cannot go below zero, because the expression accepts only ids of six
      // characters or more.
      last = (*it)[0].second;
    }
    out.append(last, s.cend());
    return out;
  };
  struct Pair {
    const char* name;
    Step handWritten;
    Step reference;
    // Fragments that form matches and near misses when joined at random. A fragment listed twice,
    // such as the dot for ipv4, is drawn twice as often.
    std::vector<std::string> pieces;
  };
  const auto icase = std::regex::icase;
  const std::regex::flag_type none{};
  std::vector<Pair> pairs = {
      {"email",
       lr::redactEmails,
       regexStep(R"(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)", icase, "[email redacted]"),
       {"a", "Bc", "1", "_", ".", "%", "+", "-", "@", "com", "x", " ", "9", "\xc3\xa9", "@@", ".co"}},
      {"ipv4",
       lr::redactIpv4,
       regexStep(R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", none, "[ip redacted]"),
       {"1", "25", "255", "1000", ".", ".", "a", "_", " ", "-", "1.2.3."}},
      {"mac",
       lr::redactMacs,
       regexStep(R"(\b[0-9A-F]{2}(?::[0-9A-F]{2}){5}\b)", icase, "[mac redacted]"),
       {"aa", "F0", "1", "g", ":", ":", "AA:BB:CC:", "_", " ", "-", "0"}},
      {"drive",
       lr::redactDrivePaths,
       regexStep(R"([A-Za-z]:\\[^\s,;)]*)", none, "[local path redacted]"),
       {"C", "z", ":", "\\", "a", " ", ",", ";", ")", "1", "\t", "C:\\"}},
      {"device",
       lr::redactDevicePaths,
       regexStep(R"(/(?:storage|sdcard|data/user|private|var/mobile)/[^\s,;)]*)", none, "[local path redacted]"),
       {"/", "storage", "sdcard", "data", "/user", "private", "var", "/mobile", "x", " ", ",", ")", "/storage/"}},
      {"home",
       lr::redactHomePaths,
       regexStep(R"((^|[^A-Za-z0-9_.\-])/(?:home/[^/\s,;)][^\s,;)]*|root(?![A-Za-z0-9_])[^\s,;)]*))", none,
                 "$1[local path redacted]"),
       {"/", "home", "/home/", "root", "/root", "a", ".", "-", ":", " ", ",", ")", "_"}},
      {"uid",
       lr::redactUserIds,
       userIdsByRegex,
       {"uid", "userUid", "u", ":", "=", " ", "abc", "DEF", "1", "_", "-", "x", ".", "uid:"}},
  };
  std::mt19937 random(20240601);  // fixed: the same texts on every run
  // One generator serves the whole loop, so adding a pair or a fragment changes the texts of the
  // pairs after it.
  for (const Pair& pair : pairs) {
    std::uniform_int_distribution<std::size_t> piece(0, pair.pieces.size() - 1);
    // A length of zero is possible, so the empty text is covered too.
    std::uniform_int_distribution<int> length(0, 14);
    for (int round = 0; round < 4000; ++round) {
      std::string text;
      for (int n = length(random); n > 0; --n) text += pair.pieces[piece(random)];
      // ASSERT stops at the first difference and prints the step and the text, instead of
      // reporting thousands of related failures.
      ASSERT_EQ(pair.handWritten(text), pair.reference(text)) << pair.name << " on \"" << text << "\"";
    }
  }
}
