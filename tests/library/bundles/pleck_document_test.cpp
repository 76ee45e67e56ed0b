/*
 * Feeds generated show files to PleckDocument::parse and checks the tracks, refusals, media names,
 * matches, cues and report that come out. buildPleck turns PleckSound values into file bytes, so a
 * case alters one field of a default sound that parses. Refusals are compared by the exception's
 * code. A parsed document then serves both steps of an import: matchMedia pairs its paths with
 * picked files, and toCues and toImportReport take a map from original path to media file name.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/amf3_writer.h"
#include "app/library/bundles/pleck_document.h"

#include <cmath>

namespace corvane {
namespace {

using testing::buildPleck;
using testing::PleckSound;

// Gives the refusal's code, or an empty string when the bytes parse. An exception of another type
// passes through and fails the calling test.
std::string code(const std::string& bytes) {
  try {
    PleckDocument::parse(bytes, "Show.pleck");
    return "";
  } catch (const PleckImportException& e) {
    return e.code();
  }
}

TEST(PleckDocument, ParsesTracksWithNormalisedPaths) {
  PleckSound a;
  a.id = 3.0;
  // The slashes turn to backslashes, "." goes and "x/.." cancels out, while the capitals of
  // "Song.MP3" stay.
  a.path = "C:/Music/./x/../Song.MP3";
  a.volume = 100;
  a.fadeIn = 10;
  a.fadeOut = 2.5;
  a.loop = true;
  PleckDocument doc = PleckDocument::parse(buildPleck({a}), "folder/ My Show .pleck");
  EXPECT_EQ(doc.name(), "My Show");
  ASSERT_EQ(doc.tracks().size(), 1u);
  const PleckTrack& t = doc.tracks()[0];
  EXPECT_EQ(t.id, 3);
  EXPECT_EQ(t.fileNativePath, "C:\\Music\\Song.MP3");
  EXPECT_EQ(t.volume, 1.0);
  EXPECT_EQ(t.fadeIn, 10);
  EXPECT_EQ(doc.loopingTrackCount(), 1);
  EXPECT_EQ(doc.sourceSha256().size(), 64u);
  // Without its folder and extension this name is only blanks, so the default name takes its
  // place.
  EXPECT_EQ(PleckDocument::parse(buildPleck({a}), "C:/x/   .pleck").name(), "The Pleck");
}

TEST(PleckDocument, RefusesEachFaultWithItsCode) {
  struct Case {
    const char* what;
    PleckSound sound;
    const char* expected;
  };
  auto with = [](auto change) {
    PleckSound s;
    change(s);
    return s;
  };
  std::vector<Case> cases = {
      {"fractional id", with([](PleckSound& s) { s.id = 3.5; }), "track:1"},
      {"negative id", with([](PleckSound& s) { s.id = -1; }), "track:1"},
      {"huge id", with([](PleckSound& s) { s.id = 1e300; }), "track:1"},
      {"nan volume", with([](PleckSound& s) { s.volume = std::nan(""); }), "track:1"},
      {"volume", with([](PleckSound& s) { s.volume = 100.5; }), "track:1"},
      {"fade", with([](PleckSound& s) { s.fadeIn = 10.01; }), "track:1"},
      {"empty path", with([](PleckSound& s) { s.path = ""; }), "track:1"},
      {"network", with([](PleckSound& s) { s.path = "\\\\server\\share\\a.mp3"; }), "path:1"},
      {"relative", with([](PleckSound& s) { s.path = "music\\a.mp3"; }), "path:1"},
      {"wav", with([](PleckSound& s) { s.path = "C:\\a.wav"; }), "path:1"},
      {"folder", with([](PleckSound& s) { s.path = "C:\\"; }), "path:1"},
  };
  // The faulty sound comes second, after a default one, so the 1 in "track:1" is its zero-based
  // position and shows that the first sound passed.
  for (const Case& c : cases) EXPECT_EQ(code(buildPleck({PleckSound{}, c.sound})), c.expected) << c.what;
  EXPECT_EQ(code(buildPleck({})), "count");
  EXPECT_EQ(code(buildPleck({PleckSound{}}, "other")), "format");
  EXPECT_EQ(code(buildPleck({PleckSound{}}) + "x"), "format");
  // No bytes at all is a fault of size; a single byte, below, gets as far as the format.
  EXPECT_EQ(code(""), "size");
  EXPECT_EQ(code(std::string(PleckDocument::kMaxFileBytes + 1, '\x01')), "size");
  EXPECT_EQ(code("\x08"), "format");
}

TEST(PleckDocument, MediaNamesKeepTheirIndexAndCutAtCodePoints) {
  PleckTrack t;
  t.fileNativePath = "C:\\Music\\Intro:Theme.mp3";
  EXPECT_EQ(PleckDocument::pleckMediaFileName(t, 7), "0007_Intro_Theme.mp3");
  t.fileNativePath = "C:\\" + std::string(200, 'a') + ".mp3";
  std::string name = PleckDocument::pleckMediaFileName(t, 7);
  // The stem gives way to the cap: 5 bytes of prefix, 171 of the 200 letters and 4 of extension
  // make 180.
  EXPECT_EQ(name.size(), 180u);
  EXPECT_EQ(name.substr(0, 5), "0007_");
  EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
  std::string wide;
  // Each "ç" takes two bytes in UTF-8, so the stem is 300 bytes long and has to be cut.
  for (int i = 0; i < 150; ++i) wide += "ç";
  t.fileNativePath = "C:\\" + wide + ".mp3";
  name = PleckDocument::pleckMediaFileName(t, 12);
  EXPECT_EQ(name.substr(0, 5), "0012_");
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(5, 2), "ç");  // whole code points only
}

TEST(PleckDocument, MatchesPickedFilesByNameAndBuildsCuesAndReport) {
  PleckSound a, b, c, d;
  a.name = "  ";
  a.path = "C:\\A\\Song.mp3";
  b.path = "D:\\B\\song.mp3";  // another path with the same name: ambiguous
  c.name = "Other";
  c.path = "C:\\Other.mp3";
  c.id = 9;
  d.path = "C:\\Missing.mp3";
  // c goes in twice, at positions 2 and 4, to give two tracks one id and one path.
  PleckDocument doc = PleckDocument::parse(buildPleck({a, b, c, d, c}), "x.pleck");
  PleckMediaMatches m = doc.matchMedia({"/home/u/Song.mp3", "/home/u/other.MP3"});
  EXPECT_EQ(m.matched, (std::map<std::string, std::string>{{"C:\\Other.mp3", "/home/u/other.MP3"}}));
  EXPECT_EQ(m.ambiguous, (std::set<std::string>{"C:\\A\\Song.mp3", "D:\\B\\song.mp3"}));
  EXPECT_EQ(m.missing, (std::set<std::string>{"C:\\Missing.mp3"}));

  std::map<std::string, std::string> media{{"C:\\Other.mp3", "0002_Other.mp3"}};
  std::vector<SimpleCue> cues = doc.toCues(media);
  // Five tracks give a play cue and a stop cue each, so track n has cues 2n and 2n+1.
  ASSERT_EQ(cues.size(), 10u);
  EXPECT_EQ(cues[0].title(), "Song.mp3");  // blank name: the file name
  EXPECT_EQ(cues[1].title(), "Parar \xE2\x80\x94 Song.mp3");
  EXPECT_EQ(cues[1].targetId(), cues[0].id());
  // The track's id, 9, is followed by its position, 2, which keeps the cue ids of the repeated c
  // apart.
  EXPECT_EQ(cues[4].id(), "pleck_9_2");
  EXPECT_EQ(cues[5].id(), "pleck_9_2_stop");
  EXPECT_EQ(cues[4].path(), "media/0002_Other.mp3");
  EXPECT_EQ(cues[8].path(), "media/0002_Other.mp3");  // same path, one media file
  // A path absent from the map gets a name built from its position, here 3.
  EXPECT_EQ(cues[6].path(), "media/0003_Missing.mp3");
  Json report = doc.toImportReport(media);
  EXPECT_EQ(report["entries"][2]["matched"], true);
  EXPECT_TRUE(report["entries"][3]["mediaFile"].is_null());
  // Keys keep the order they were written in; sorted ones would put "entries" first.
  EXPECT_EQ(report.begin().key(), "format");
}

}  // namespace
}  // namespace corvane
