/*
 * Checks the text generator in layers: parsing one catalogue, merging several parsed areas,
 * escaping bytes for C++ literals, and running the whole tool on real files. Small helpers paste
 * catalogue JSON together as plain text, so a test can leave out or spoil exactly one language and
 * keep the others valid. A parse yields either an area or an error text, and the areas then go to
 * the merge as a vector that it changes in place. The tests that touch the disk share a fixture
 * that gives each of them its own temporary directory, one driving the built executable through
 * the shell and the other calling the same tool in process.
 */
#include "tools/textgen/textgen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/textgen/catalogue_parser.h"
#include "tools/textgen/code_writer.h"

namespace corvane::textgen {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Eight texts for a key: `text` in every language, with `lang` replaced by `other`.
std::string languages(const std::string& text, const std::string& except = "", const std::string& other = "") {
  std::string out;
  for (auto language : kLanguages) {
    std::string value = "\"" + text + "\"";
    if (language == except) {
      // With no replacement the language is dropped altogether, so languages("Hello", "zh") yields
      // a catalogue without "zh". To give a language an empty text, pass the two quote characters
      // as `other`, not an empty string.
      if (other.empty()) continue;
      // The replacement goes in as raw JSON, so the caller brings the quotes.
      value = other;
    }
    // The comma depends on what has been written so far, not on the position in the list, so
    // dropping the first language leaves no stray comma in front.
    if (!out.empty()) out += ", ";
    out += "\"" + std::string(language) + "\": " + value;
  }
  return out;
}

// The entries are pasted in verbatim. That is what lets a case repeat the same key, which a JSON
// object built in memory could not hold.
std::string catalogue(const std::string& entries) {
  return "{\"keys\": {" + entries + "}}";
}

// Only the other-form carries {count}; the one-form spells the number out, and the parser accepts
// that.
const std::string kPluralForms = R"({"one": "1 Act", "other": "{count} Acts"})";

// Works like languages(), but each value is an object of plural forms. `other` may be an object
// that lacks a form or a plain quoted string, which is how the incomplete plurals below are made.
std::string pluralLanguages(const std::string& except = "", const std::string& other = "") {
  std::string out;
  for (auto language : kLanguages) {
    std::string value = kPluralForms;
    if (language == except) {
      if (other.empty()) continue;
      value = other;
    }
    if (!out.empty()) out += ", ";
    out += "\"" + std::string(language) + "\": " + value;
  }
  return out;
}

TEST(TextGenerator, RefusesABadCatalogueNamingFileKeyAndFault) {
  struct Case {
    const char* what;
    std::string json;
    std::string message;
  };
  // Ends in a comma so that the language values can follow it directly.
  const std::string intParam = R"("params": {"count": "int"}, "plural": "count", )";
  // Each expected message is only a part of the real one. Where a case spoils every language
  // alike, as "Hello { name }" does, the fault is expected to be reported for "de".
  const Case cases[] = {
      {"missing language", catalogue("\"greeting\": {" + languages("Hello", "zh") + "}"),
       "area.json: key \"greeting\": missing language \"zh\""},
      {"placeholder missing in one language",
       catalogue(R"("configure": {"params": {"name": "text"}, )" + languages("Configure {name}", "ja", "\"設定\"") +
                 "}"),
       "key \"configure\", language \"ja\": placeholder {name} is missing"},
      {"placeholder present in one language only",
       catalogue("\"hello\": {" + languages("Hello", "fr", "\"Bonjour {name}\"") + "}"),
       "key \"hello\", language \"fr\": placeholder {name} is not declared"},
      {"plural without its other-form",
       catalogue("\"actCount\": {" + intParam + pluralLanguages("de", R"({"one": "1 Akt"})") + "}"),
       "key \"actCount\", language \"de\": incomplete plural: the \"other\" form is missing"},
      {"plural without its one-form",
       catalogue("\"actCount\": {" + intParam + pluralLanguages("pt", R"({"other": "{count} Atos"})") + "}"),
       "key \"actCount\", language \"pt\": incomplete plural: the \"one\" form is missing"},
      {"plural given as one text", catalogue("\"actCount\": {" + intParam + pluralLanguages("it", "\"Atti\"") + "}"),
       "key \"actCount\", language \"it\": incomplete plural"},
      {"plural key missing a language", catalogue("\"actCount\": {" + intParam + pluralLanguages("es") + "}"),
       "key \"actCount\": missing language \"es\""},
      {"other-form without the count",
       catalogue("\"actCount\": {" + intParam + pluralLanguages("fr", R"({"one": "1 Acte", "other": "Actes"})") + "}"),
       "key \"actCount\", language \"fr\", other-form: placeholder {count} is missing"},
      {"plural forms on a key that is not plural",
       catalogue("\"acts\": {" + pluralLanguages() + ", \"params\": {\"count\": \"int\"}}"),
       "key \"acts\", language \"de\": gives plural forms, but the key has no \"plural\" field"},
      {"plural naming a text value",
       catalogue(R"("acts": {"params": {"count": "text"}, "plural": "count", )" + pluralLanguages() + "}"),
       "key \"acts\": \"plural\" must name a parameter of type \"int\""},
      {"unknown language", catalogue("\"hello\": {" + languages("Hello") + ", \"ko\": \"annyeong\"}"),
       "key \"hello\": unknown field \"ko\""},
      {"unknown parameter type", catalogue(R"("hello": {"params": {"n": "real"}, )" + languages("Hi {n}") + "}"),
       "parameter \"n\" must have the type \"int\" or \"text\""},
      {"malformed placeholder", catalogue("\"hello\": {" + languages("Hello { name }") + "}"),
       "key \"hello\", language \"de\": malformed placeholder"},
      {"unmatched closing brace", catalogue("\"hello\": {" + languages("Hello }") + "}"),
       "key \"hello\", language \"de\": unmatched '}'"},
      {"empty text", catalogue("\"hello\": {" + languages("Hello", "es", "\"\"") + "}"),
       "key \"hello\", language \"es\": is empty"},
      {"key that is a C++ word", catalogue("\"delete\": {" + languages("Delete") + "}"),
       "key \"delete\": the key name is a C++ word"},
      {"key that is not lowerCamelCase", catalogue("\"Hello_world\": {" + languages("Hello") + "}"),
       "key \"Hello_world\": a key name must be lowerCamelCase"},
      {"same key twice in a file",
       catalogue("\"hello\": {" + languages("Hello") + "}, \"hello\": {" + languages("Hi") + "}"),
       "area.json: the name \"hello\" appears twice"},
      {"not JSON", "{\"keys\": {", "area.json: not valid JSON"},
      {"no keys", "{\"texts\": {}}", "area.json: unknown top-level field \"texts\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = parseArea("catalogue/area.json", c.json);
    // A refused catalogue must give no area at all, so a caller cannot go on with a half-read one.
    EXPECT_FALSE(result.area.has_value());
    EXPECT_THAT(result.error, HasSubstr(c.message));
  }
}

TEST(TextGenerator, ReadsValuesPluralsAndLiteralBraces) {
  const auto result = parseArea(
      "catalogue/area.json",
      catalogue(R"("pair": {"params": {"critical": "int", "warnings": "int"}, )" +
                languages("{critical} critical, {warnings} warnings", "ja", "\"{warnings} 件の警告、{critical} 件\"") +
                "}, \"braces\": {" + languages("{{literal}} }}") + "}, " +
                R"("actCount": {"params": {"count": "int"}, "plural": "count", )" + pluralLanguages() + "}"));
  // Has to stop the test on failure, since the next line dereferences the area.
  ASSERT_TRUE(result.area) << result.error;
  const auto& entries = result.area->entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(result.area->name, "area");

  // Japanese puts the values the other way round; the parameter order stays.
  const auto& japanese = entries[0].forms[5];
  // "{warnings} 件の警告、{critical} 件" splits into value, text, value, text, so the values sit at 0
  // and 2. `param` indexes the declared parameters: critical is 0 and warnings is 1.
  ASSERT_EQ(japanese.size(), 4u);
  EXPECT_EQ(japanese[0].param, 1);
  EXPECT_EQ(japanese[2].param, 0);

  ASSERT_EQ(entries[1].forms[kEnglish].size(), 1u);
  // Doubled braces stand for single ones: "{{literal}} }}" becomes "{literal} }", and it stays one
  // piece because no value interrupts it.
  EXPECT_EQ(entries[1].forms[kEnglish][0].text, "{literal} }");

  EXPECT_TRUE(entries[2].plural());
  // A `param` of -1 marks a piece as literal text.
  EXPECT_EQ(entries[2].oneForms[kEnglish], (Form{Piece{"1 Act", -1}}));
}

TEST(TextGenerator, KeysOfTwoFilesMustNotClash) {
  const auto hello = "\"hello\": {" + languages("Hello") + "}";
  auto first = parseArea("catalogue/first.json", catalogue(hello));
  auto same = parseArea("catalogue/second.json", catalogue(hello + ", \"bye\": {" + languages("Bye") + "}"));
  auto different = parseArea("catalogue/third.json", catalogue("\"hello\": {" + languages("Hi") + "}"));
  ASSERT_TRUE(first.area && same.area && different.area);

  // The vector holds copies, so the merge can drop entries here while first.area stays whole for
  // the clashing merge below.
  std::vector<Area> identical = {*first.area, *same.area};
  // An empty string means that the merge succeeded.
  EXPECT_EQ(mergeAreas(identical), "");
  EXPECT_EQ(identical[0].entries.size(), 1u);
  ASSERT_EQ(identical[1].entries.size(), 1u);  // the repeated key is defined once, by the first file
  EXPECT_EQ(identical[1].entries[0].key, "bye");

  std::vector<Area> clashing = {*first.area, *different.area};
  EXPECT_THAT(mergeAreas(clashing),
              HasSubstr("catalogue/third.json: key \"hello\": already defined differently in catalogue/first.json"));
}

TEST(TextGenerator, StringLiteralsKeepEveryByte) {
  EXPECT_EQ(cppStringLiteral("plain"), "\"plain\"");
  EXPECT_EQ(cppStringLiteral("say \"hi\" \\ now\n"), R"("say \"hi\" \\ now\n")");
  // Octal escapes are always three digits, so a following digit is never swallowed.
  EXPECT_EQ(cppStringLiteral("\u00e91"), R"("\303\2511")");
  // The explicit length of 2 keeps the zero byte, at which a plain C string would end. The literal
  // is split in two because "\07" would be read as a single escape. The expected output is \000
  // followed by the digit 7.
  EXPECT_EQ(cppStringLiteral(std::string("\0"
                                         "7",
                                         2)),
            R"("\0007")");
}

class TextGeneratorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the path must be a writable string, and afterwards it
    // holds the real name.
    std::string pattern = (fs::temp_directory_path() / "corvane-textgen-XXXXXX").string();
    // A failure returns before _dir is set, and googletest then skips the test body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    _dir = pattern;
  }
  void TearDown() override { fs::remove_all(_dir); }

  fs::path write(const std::string& name, const std::string& content) {
    const auto path = _dir / name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is handed back.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path _dir;
};

TEST_F(TextGeneratorRun, TheToolFailsTheBuildWithAMessageAndWritesNothing) {
  const auto good = write("good.json", catalogue("\"hello\": {" + languages("Hello") + "}"));
  const auto bad = write("bad.json", catalogue("\"greeting\": {" + languages("Hi", "fr") + "}"));
  const auto out = _dir / "out";
  const auto errors = _dir / "errors.txt";
  // The paths are in single quotes for the shell, and stderr goes to a file so that the message
  // can be read afterwards.
  const std::string command = std::string(CORVANE_TEXTGEN_EXE) + " --output '" + out.string() + "' '" + good.string() +
                              "' '" + bad.string() + "' 2> '" + errors.string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status; the exit code is only meaningful if the process ended
  // normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  std::ifstream in(errors);
  std::stringstream message;
  message << in.rdbuf();
  EXPECT_THAT(message.str(), HasSubstr(bad.string() + ": key \"greeting\": missing language \"fr\""));
  // The good catalogue comes first on the command line, yet even its output must not appear: one
  // bad catalogue stops all writing.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(TextGeneratorRun, UnchangedOutputsAreLeftUntouched) {
  const auto area = write("greetings.json", catalogue("\"hello\": {" + languages("Hello") + "}"));
  const auto out = _dir / "out";
  std::ostringstream errors;
  ASSERT_EQ(runTextgen({"--output", out.string(), area.string()}, errors), 0) << errors.str();
  const auto source = out / areaSourcePath("greetings");
  const auto members = out / std::string(kMembersInclude);
  ASSERT_TRUE(fs::exists(source));
  ASSERT_TRUE(fs::exists(members));

  // Age the outputs, run again: an untouched file keeps its old time, so nothing recompiles.
  const auto old = fs::last_write_time(source) - std::chrono::hours(1);
  // One hour is far more than any file clock's granularity, so a rewritten file cannot end up with
  // this time by chance.
  fs::last_write_time(source, old);
  fs::last_write_time(members, old);
  ASSERT_EQ(runTextgen({"--output", out.string(), area.string()}, errors), 0) << errors.str();
  EXPECT_EQ(fs::last_write_time(source), old);
  EXPECT_EQ(fs::last_write_time(members), old);

  // A changed text rewrites the area and leaves the declarations alone.
  write("greetings.json", catalogue("\"hello\": {" + languages("Hello there") + "}"));
  ASSERT_EQ(runTextgen({"--output", out.string(), area.string()}, errors), 0) << errors.str();
  EXPECT_NE(fs::last_write_time(source), old);
  EXPECT_EQ(fs::last_write_time(members), old);
}

}  // namespace
}  // namespace corvane::textgen
