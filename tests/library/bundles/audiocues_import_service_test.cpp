/*
 * Converts AudioCues backups into cues and checks the cues, the warnings, the debug report and the
 * error texts. A backup comes as JSON text, as a file, or as a zip that is first extracted to a
 * cue file and a folder of sounds. The number passed in with each call ends up in cue ids and in
 * the extraction folder's name, so results are predictable. Failed conversions come back as a
 * result with ok false and a message, not as an exception.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/library/bundles/audiocues_import_service.h"
#include "tests/support/raw_zip.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

using testing::RawZipEntry;

// Wraps the cells in the smallest valid backup and converts it with the fixed stamp 42, which is
// why the expected ids read "cue_ac_42_" and the cue's index.
AudioCuesImportResult convert(const Json& cells, std::string_view fileName = "backup.json") {
  Json root = Json::object();
  root["cueList"] = cells;
  return AudioCuesImportService::convertText(root.dump(), fileName, 42);
}

TEST(AudioCuesImport, ConvertsAudioCellsWithTheirLevelsLoopsAndDelays) {
  Json cells = Json::parse(R"([
    {"cueId":"a","type":"AUDIO","title":"","target":"C:\\show\\My_intro-song.mp3","leftVolume":70,"rightVolume":35,
     "masterVolume":150,"loopTimes":-1,"delay":1.5,"cueNumber":"3","cueNote":" note "},
    {"cueId":"b","type":"AUDIO","title":"Loop","target":"../../etc/x.mp3","masterVolume":-20,"loopTimes":3,"delay":0.0025},
    {"cueId":"c","type":"AUDIO","title":"Bad","target":".."}
  ])");
  AudioCuesImportResult r = convert(cells, "AudioCuesBackup_2024.json");
  ASSERT_TRUE(r.ok) << r.message;
  // The import is named after the file: the backup prefix goes and the rest, "2024", stays.
  EXPECT_EQ(r.message, "AudioCues Import 2024");
  ASSERT_EQ(r.cues.size(), 3u);
  const SimpleCue& a = r.cues[0];
  EXPECT_EQ(a.id(), "cue_ac_42_0");
  // With an empty title the sound's file name is used, without its extension and with "_" and "-"
  // turned into spaces.
  EXPECT_EQ(a.title(), "My intro song");
  EXPECT_EQ(a.path(), "media/My_intro-song.mp3");  // file-name part only
  EXPECT_EQ(a.subtitle(), "#3 \xE2\x80\x94 note");
  // Left 70 and right 35 give (35 - 70) / 70 = -0.5. Dividing by the sum of both would give about
  // -0.33.
  EXPECT_DOUBLE_EQ(a.balance(), -0.5);
  // Percentages become 0 to 1 and are clamped: 150 gives 1.0 here and -20 gives 0.0 below.
  EXPECT_EQ(a.volume(), 1.0);
  EXPECT_TRUE(a.loop());
  EXPECT_EQ(a.delayMs(), 1500);
  EXPECT_EQ(r.cues[1].path(), "media/x.mp3");
  EXPECT_EQ(r.cues[1].volume(), 0.0);
  // Only -1 loops for ever. A finite count such as 3 has no equivalent, so the cue does not loop
  // and a warning names it.
  EXPECT_FALSE(r.cues[1].loop());
  // Delays are seconds turned into milliseconds and rounded: 0.0025 s is 2.5 ms and gives 3.
  EXPECT_EQ(r.cues[1].delayMs(), 3);
  // ".." has no file-name part, so the cue is kept without a path and marked as an error.
  EXPECT_EQ(r.cues[2].path(), "");
  EXPECT_TRUE(r.cues[2].hasError());
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_NE(r.warnings[0].find("(ex.: \"Loop\")"), std::string::npos);  // FINITE_LOOP
  EXPECT_EQ(r.warnings[1].rfind("\xF0\x9F\x8E\x9A\xEF\xB8\x8F 1 ", 0), 0u);  // PAN
}

TEST(AudioCuesImport, LinksTargetsChainsTriggersAndSkipsUnknownKinds) {
  Json cells = Json::parse(R"([
    {"cueId":"a","type":"AUDIO","target":"a.mp3"},
    {"cueId":"m","type":"MIDI","triggerType":"WITH_PREVIOUS"},
    {"cueId":"f","type":"FADE","target":"a","duration":2,"triggerType":"AFTER_PREVIOUS"},
    {"cueId":"s","type":"STOP","target":"[FADE_ALL]","triggerType":"WITH_PREVIOUS"},
    {"cueId":"g","type":"GO_TO","target":"[FADE_ALL]"},
    {"cueId":"p","type":"PAUSE_PLAY","target":"nobody"},
    "not a cell"
  ])");
  AudioCuesImportResult r = convert(cells);
  ASSERT_TRUE(r.ok);
  // The entry that is not an object is left out of the counts: six cells, of which five are
  // imported and the MIDI one is skipped.
  EXPECT_EQ(r.totalOriginal, 6);
  EXPECT_EQ(r.totalImported, 5);
  EXPECT_EQ(r.skipped, 1);
  // A cell's trigger type is stored on the imported cue before it. AFTER_PREVIOUS on the fade sets
  // triggerNext on the sound, and WITH_PREVIOUS on the stop sets triggerNextInstant on the fade.
  EXPECT_TRUE(r.cues[0].triggerNext());  // the skipped MIDI cell is not "previous"
  EXPECT_TRUE(r.cues[1].triggerNextInstant());
  EXPECT_EQ(r.cues[1].targetId(), "cue_ac_42_0");
  EXPECT_EQ(r.cues[1].fadeOut(), 2);
  EXPECT_EQ(r.cues[1].title(), "Stop (fade)");
  EXPECT_TRUE(r.cues[2].targetAll());
  // A target that cannot be resolved to one cue does not drop the cell; the cue arrives without a
  // target id.
  EXPECT_FALSE(r.cues[3].targetId());
  EXPECT_EQ(r.cues[3].type(), CueType::goto_);
  EXPECT_EQ(r.cues[4].type(), CueType::pause);
  std::string all;
  for (const std::string& w : r.warnings) all += w + "\n";
  // The skipped MIDI cell also says WITH_PREVIOUS, yet only the stop is counted as fired together.
  EXPECT_NE(all.find("1 em sequência automática e 1 disparadas em conjunto"), std::string::npos) << all;
  EXPECT_NE(all.find("\xE2\x9A\xA0\xEF\xB8\x8F 2 célula(s)"), std::string::npos) << all;  // MIDI, GO_TO
}

TEST(AudioCuesImport, DebugReportPairsCellsWithCuesAndListsMissingSounds) {
  Json cells = Json::parse(R"([{"cueId":"a","type":"AUDIO","target":"x.mp3"},{"type":"MIDI"},{"type":"STOP","target":"a"}])");
  AudioCuesImportResult r = convert(cells);
  // Marks the sound as missing by hand; conversion from text alone had not flagged it.
  r.cues[0] = r.cues[0].copyWith([] {
    SimpleCue::Changes c;
    c.hasError = true;
    return c;
  }());
  testing::TempFolder tmp;
  std::optional<std::string> path = AudioCuesImportService::writeDebugReport("pl_1", tmp.path(), r, 1'700'000'000'123);
  ASSERT_TRUE(path);
  EXPECT_EQ(std::filesystem::path(*path).parent_path(), tmp.path() / "pl_1" / "debug");
  // The search starts after the temporary folder's own path, so only the part made by the report
  // is held to having no colon.
  EXPECT_EQ(path->find(':', tmp.path().string().size()), std::string::npos);
  Json report = Json::parse(testing::readText(*path));
  EXPECT_EQ(report["cues"][0]["status"], "ERROR");
  EXPECT_EQ(report["cues"][1]["status"], "SKIPPED");
  EXPECT_EQ(report["cues"][1]["skip_reason"], "Tipo \"MIDI\" sem equivalente no Corvane");
  // The third cell pairs with the second cue, because the skipped cell has none. Pairing by plain
  // index would go wrong from here on.
  EXPECT_EQ(report["cues"][2]["converted_corvane"]["targetId"], "cue_ac_42_0");
  EXPECT_EQ(report["error_summary"]["audio_files_missing"], Json::array({"x.mp3"}));
  EXPECT_FALSE(AudioCuesImportService::writeDebugReport("../x", tmp.path(), r, 1));
}

TEST(AudioCuesImport, RefusesMalformedBackupsWithTheirTexts) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The type is checked before emptiness, so an empty object is "not a list" and not "empty".
  // 18446744073709551615 is 2^64 - 1: an integer, but beyond a signed 64-bit one, so it is refused
  // by range and not by type.
  std::vector<Case> cases = {
      {R"({"x":1})", "Invalid format: not an AudioCues backup."},
      {R"([1])", "Invalid format: not an AudioCues backup."},
      {R"({"cueList":[]})", "The cue list is empty."},
      {R"({"cueList":{}})", "Import error: \"cueList\" is not a list"},
      {R"({"cueList":[{"type":"AUDIO","loopTimes":1.5}]})", "Import error: \"loopTimes\" is not an integer"},
      {R"({"cueList":[{"type":"AUDIO","title":7}]})", "Import error: \"title\" is not a text"},
      {R"({"cueList":[{"type":"AUDIO","delay":1e300}]})", "Import error: \"delay\" is out of range"},
      {R"({"cueList":[{"type":"AUDIO","loopTimes":18446744073709551615}]})", "Import error: \"loopTimes\" is out of range"},
  };
  for (const Case& c : cases) {
    AudioCuesImportResult r = AudioCuesImportService::convertText(c.text, "x.json", 1);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.message, c.message) << c.text;
    EXPECT_TRUE(r.cues.empty());
  }
  EXPECT_EQ(AudioCuesImportService::convertFile("/nonexistent/x.json", 1).message, "File not found.");
}

TEST(AudioCuesImport, ExtractsTheCueFileAndSoundsSafelyFromAZip) {
  testing::TempFolder tmp;
  const std::string zip = tmp.file("backup.zip");
  testing::writeRawZip(zip, {RawZipEntry::stored("readme.txt", "not json"),
                             RawZipEntry::stored("show.json", R"({"cueList":[{"type":"AUDIO","target":"Intro.MP3"}]})"),
                             RawZipEntry::stored("Audio/Intro.MP3", "sound"),
                             RawZipEntry::stored("../../evil.mp3", "climbed"),
                             RawZipEntry::stored("Shows\\Ato 1: abertura.wav", "colon")});
  std::optional<AudioCuesZipExtraction> x = AudioCuesImportService::extractZip(zip, tmp.path(), 7);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->cuesPath, (tmp.path() / "audiocues_zip_7" / "cues.txt").string());
  ASSERT_TRUE(x->audioDirectory);
  EXPECT_EQ(testing::readText(*x->audioDirectory + "/Intro.MP3"), "sound");
  // Every sound lands under the file-name part of its name, whatever its folders were.
  EXPECT_EQ(testing::readText(*x->audioDirectory + "/evil.mp3"), "climbed");
  EXPECT_EQ(testing::readText(*x->audioDirectory + "/Ato 1: abertura.wav"), "colon");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*x->audioDirectory), std::filesystem::directory_iterator()), 3);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "evil.mp3"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path().parent_path() / "evil.mp3"));
  EXPECT_TRUE(AudioCuesImportService::isAudioCuesJson(x->cuesPath));
  AudioCuesImportResult r = AudioCuesImportService::convertFile(x->cuesPath, 1);
  // The extracted cue file has a fixed name, so the import is called "cues" whatever the entry was
  // named.
  EXPECT_EQ(r.message, "cues");

  testing::writeRawZip(zip, {RawZipEntry::stored("show.json", R"({"cueList":[1]})")});
  x = AudioCuesImportService::extractZip(zip, tmp.path(), 8);
  ASSERT_TRUE(x);
  // A backup without sounds still extracts; only the missing cue file in the next case makes the
  // extraction fail.
  EXPECT_FALSE(x->audioDirectory);
  testing::writeRawZip(zip, {RawZipEntry::stored("x.mp3", "a")});
  EXPECT_FALSE(AudioCuesImportService::extractZip(zip, tmp.path(), 9));

  // A drive or a share at the start of any name refuses the archive before anything is written.
  for (const char* refused : {"C:\\Shows\\b.wav", "C:/b.wav", "\\\\server\\share\\b.wav", "/b.wav"}) {
    // The valid cue file comes first, so a missing folder afterwards shows that all names were
    // judged before the first one was extracted.
    testing::writeRawZip(zip, {RawZipEntry::stored("show.json", R"({"cueList":[]})"), RawZipEntry::stored(refused, "x")});
    EXPECT_FALSE(AudioCuesImportService::extractZip(zip, tmp.path(), 10)) << refused;
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "audiocues_zip_10")) << refused;
  }
}

}  // namespace
}  // namespace corvane
