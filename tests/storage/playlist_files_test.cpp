/*
 * Checks how the storage service loads, repairs and saves playlists with real files on disk. A
 * load tries the playlist file, its .bak, its .tmp, then the light copy in the backups folder and
 * that copy's .bak, and writes what it used back as the main file. A save replaces the file, and
 * either the light copy or, for an empty list, a marker saying the emptiness is intended. Tests
 * plant or damage these files by hand and call the service through the fixture's run; revision()
 * tells changes of the user apart from repairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/async.h"
#include "base/json.h"
#include "app/texts/app_localizations.h"
#include "tests/storage/playlist_fixture.h"

using namespace corvane;
using namespace corvane::testing_support;

namespace {

SimpleCue cue(const std::string& id, CueType type = CueType::wait, const std::string& path = "") {
  return SimpleCue(id, type, "Title " + id, path);
}

std::vector<std::string> ids(const std::vector<SimpleCue>& cues) {
  std::vector<std::string> out;
  for (const auto& c : cues) out.push_back(c.id());
  return out;
}

// Cues are numbered from c1 and written by the same dumpList text that a repair leaves on disk, so
// tests can compare whole files with it and not just the cues.
std::string cueArray(int count) {
  std::vector<SimpleCue> cues;
  for (int i = 1; i <= count; ++i) cues.push_back(cue("c" + std::to_string(i)));
  return SimpleCue::dumpList(cues);
}

class PlaylistFilesTest : public PlaylistFixture {
 protected:
  // Throws when nothing could be read, so tests that expect no playlist call loadPlaylist
  // themselves and look at the optional.
  std::vector<SimpleCue> load(const std::string& id) {
    auto cues = run(storage.loadPlaylist(id));
    if (!cues) throw std::runtime_error("no playlist");
    return *cues;
  }
  // The layout on disk is spelled out here rather than asked of the service, so a changed file
  // name shows up as a failure.
  fs::path marker(const std::string& id) const { return backups() / (id + "_intentional_empty.json"); }
  fs::path lightCopy(const std::string& id) const { return backups() / (id + "_latest.json"); }
  fs::path folder(const std::string& id) const { return data() / "Playlists" / id; }
};

TEST_F(PlaylistFilesTest, TheDefaultPlaylistIsSeededOnceInTheCurrentLanguage) {
  auto cues = load("default");
  ASSERT_EQ(cues.size(), 6u);
  // The ids are fixed because cues refer to each other by them: the second targets default_cue_1,
  // and the fourth targets default_cue_3.
  EXPECT_EQ(ids(cues), (std::vector<std::string>{"default_cue_1", "default_cue_2", "default_cue_3", "default_cue_4",
                                                 "default_cue_5", "default_cue_6"}));
  EXPECT_EQ(cues[0].title(), "1. Waiting Music");
  EXPECT_TRUE(cues[0].loop());
  EXPECT_EQ(cues[0].path(), "assets/demo/espera_loop.mp3");
  // A packaged path is kept as it stands and not marked as missing, unlike a file path that leads
  // nowhere.
  EXPECT_FALSE(cues[0].hasError());
  EXPECT_EQ(cues[1].type(), CueType::stop);
  EXPECT_EQ(cues[1].targetId(), "default_cue_1");
  EXPECT_EQ(cues[3].type(), CueType::stopPlay);
  EXPECT_EQ(cues[3].targetId(), "default_cue_3");
  EXPECT_EQ(cues[4].type(), CueType::actDivider);
  EXPECT_EQ(cues[5].path(), "assets/demo/koshi_chimes.wav");
  EXPECT_TRUE(fs::exists(playlistFile("default")));
  EXPECT_TRUE(fs::exists(lightCopy("default")));
  EXPECT_EQ(store->getBool("default_playlist_initialized_v2"), true);
  // Seeding counts as a change, so the revision goes to 1; repairs leave it alone.
  EXPECT_EQ(revision(), 1);

  // From now on it is an ordinary playlist: emptied, it stays empty.
  run(storage.savePlaylist("default", {}));
  EXPECT_TRUE(load("default").empty());
  EXPECT_EQ(revision(), 2);
}

TEST_F(PlaylistFilesTest, TheDemonstrationTitlesFollowTheLanguageOfTheMoment) {
  // Must be set before the load that seeds the list, since the titles are chosen at that moment.
  setLanguageSources({[] { return std::optional<std::string>("pt"); }, [] { return std::vector<std::string>{}; }});
  auto pt = AppLocalizations::forLanguage(Language::pt);
  auto cues = load("default");
  EXPECT_EQ(cues[0].title(), pt->waitingMusic());
  EXPECT_EQ(cues[5].subtitle(), pt->impactMagicSound());
}

// A file that exists, even a broken one, means the playlist was made before. Seeding over it would
// replace the user's list with the demonstration, so the load gives nothing and leaves the text as
// found.
TEST_F(PlaylistFilesTest, ADefaultWhoseFileExistedIsNotSeededAgain) {
  writeText(playlistFile("default"), "{broken");
  EXPECT_FALSE(run(storage.loadPlaylist("default")).has_value());
  EXPECT_EQ(readText(playlistFile("default")), "{broken");
  EXPECT_EQ(revision(), 0);
}

TEST_F(PlaylistFilesTest, SavingAnEmptyListKeepsTheLightCopyAndWritesTheMarker) {
  run(storage.savePlaylist("p", {cue("a"), cue("b"), cue("c")}));
  const std::string copyBefore = readText(lightCopy("p"));
  EXPECT_FALSE(fs::exists(marker("p")));

  // The light copy keeps the last list that had cues, here a, b and c. The marker is what stops
  // the next load from taking the empty file for damage and restoring that copy.
  run(storage.savePlaylist("p", {}));
  EXPECT_EQ(readText(playlistFile("p")), "[]");
  EXPECT_EQ(readText(marker("p")), R"({"playlistId":"p","empty":true})");
  EXPECT_EQ(readText(lightCopy("p")), copyBefore);
  EXPECT_TRUE(load("p").empty());
  EXPECT_EQ(readText(lightCopy("p")), copyBefore);

  run(storage.savePlaylist("p", {cue("d")}));
  // The marker must go with the first save that has cues; if it stayed, a file emptied by damage
  // later would pass for one emptied on purpose.
  EXPECT_FALSE(fs::exists(marker("p")));
  EXPECT_EQ(ids(load("p")), std::vector<std::string>{"d"});
}

// Only an empty list the application saved as empty reads as saved empty; an empty file
// without its marker (and nothing to restore it from) reads empty but not so.
TEST_F(PlaylistFilesTest, AListSavedEmptyReadsAsSavedEmptyAndABareEmptyFileDoesNot) {
  run(storage.savePlaylist("made", {}));
  auto made = run(storage.openPlaylist("made"));
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->cues.empty());
  EXPECT_TRUE(made->savedEmpty);
  // Written around the service, so there is neither a marker nor a light copy for this id.
  writeText(playlistFile("bare"), "[]");
  auto bare = run(storage.openPlaylist("bare"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->cues.empty());
  EXPECT_FALSE(bare->savedEmpty);
  run(storage.savePlaylist("made", {cue("a")}));
  auto filled = run(storage.openPlaylist("made"));
  ASSERT_TRUE(filled.has_value());
  EXPECT_FALSE(filled->savedEmpty);
}

TEST_F(PlaylistFilesTest, ARefusedListIsKeptBesideTheBackupsInTheLightCopysFormat) {
  run(storage.savePlaylist("p", {cue("a")}));
  const std::string copyBefore = readText(lightCopy("p"));
  const std::string first = run(storage.keepRefusedList("p", {cue("a"), cue("b")}));
  const std::string second = run(storage.keepRefusedList("p", {cue("c")}));
  // Two lists refused one after the other must both survive, so the second may not reuse the first
  // one's name.
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(fs::path(path).parent_path(), backups());
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("p_refused_")) << path;
    EXPECT_TRUE(path.ends_with(".json")) << path;
  }
  auto kept = json::parse(readText(first));
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["playlistId"], "p");
  std::vector<std::string> keptIds;
  for (const auto& c : (*kept)["cues"]) keptIds.push_back(c["id"].get<std::string>());
  EXPECT_EQ(keptIds, (std::vector<std::string>{"a", "b"}));
  // The playlist and its light copy are untouched, and a load takes neither copy.
  EXPECT_EQ(readText(lightCopy("p")), copyBefore);
  EXPECT_EQ(ids(load("p")), std::vector<std::string>{"a"});
}

TEST_F(PlaylistFilesTest, TheLightCopyHoldsTheSameArrayAsTheFile) {
  run(storage.savePlaylist("p", {cue("a"), cue("b")}));
  auto copy = json::parse(readText(lightCopy("p")));
  ASSERT_TRUE(copy);
  EXPECT_EQ((*copy)["version"], 1);
  EXPECT_EQ((*copy)["playlistId"], "p");
  const std::string savedAt = (*copy)["savedAt"].get<std::string>();
  // The time carries no zone mark. Index 10 is the place right after the ten characters of a date
  // such as 2023-11-14.
  EXPECT_EQ(savedAt.find('Z'), std::string::npos);
  EXPECT_EQ(savedAt[10], 'T');
  // Compared as text, so the order of the members inside each cue has to match as well.
  EXPECT_EQ(json::dump((*copy)["cues"]), readText(playlistFile("p")));
  std::vector<std::string> keys;
  for (const auto& [key, value] : copy->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "playlistId", "savedAt", "cues"}));
}

// The same empty array that reads as intended beside a marker is damage here, and the load both
// returns the copy's four cues and writes them into the file.
TEST_F(PlaylistFilesTest, AnEmptyFileWithoutItsMarkerIsDamageAndTheLightCopyComesBack) {
  writeText(playlistFile("p"), "[]");
  writeText(lightCopy("p"), R"({"version":1,"playlistId":"p","savedAt":"x","cues":)" + cueArray(4) + "}");
  auto cues = load("p");
  EXPECT_EQ(cues.size(), 4u);
  EXPECT_EQ(readText(playlistFile("p")), cueArray(4));
}

TEST_F(PlaylistFilesTest, FallbackChainOfAPlaylist) {
  // Each field is the content of one file, and nullopt means that the file is not there. The
  // sources in a row hold different numbers of cues, so the count tells which one was used: in the
  // first row 2 is the main file, and 5 would be its .bak.
  struct Case {
    const char* name;
    std::optional<std::string> main, bak, tmp, copy, copyBak;
    std::optional<std::size_t> expected;  // number of cues; none: nothing could be read
  };
  const std::string copyOf3 = R"({"cues":)" + cueArray(3) + "}";
  const Case cases[] = {
      {"main good", cueArray(2), cueArray(5), std::nullopt, std::nullopt, std::nullopt, 2},
      {"main damaged, bak good", "[{", cueArray(5), std::nullopt, std::nullopt, std::nullopt, 5},
      {"main an object, tmp good", R"({"a":1})", std::nullopt, cueArray(1), std::nullopt, std::nullopt, 1},
      {"all damaged, light copy", "x", "y", "z", copyOf3, std::nullopt, 3},
      {"light copy damaged, its bak", std::nullopt, std::nullopt, std::nullopt, "{", copyOf3, 3},
      {"light copy empty, nothing else", "[", std::nullopt, std::nullopt, R"({"cues":[]})", std::nullopt, std::nullopt},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing, or the files of the row before would serve as fallbacks.
    fs::remove_all(data());
    const std::string file = playlistFile("p").string();
    // The playlist's folder stands (the library holds it), whatever of its files is lost.
    fs::create_directories(folder("p"));
    if (c.main) writeText(file, *c.main);
    if (c.bak) writeText(file + ".bak", *c.bak);
    if (c.tmp) writeText(file + ".tmp", *c.tmp);
    if (c.copy) writeText(lightCopy("p"), *c.copy);
    if (c.copyBak) writeText(lightCopy("p").string() + ".bak", *c.copyBak);

    auto cues = run(storage.loadPlaylist("p"));

    ASSERT_EQ(cues.has_value(), c.expected.has_value());
    // Nothing could be read, so there is no list to count and no restored file to look at. This
    // includes the row whose light copy is empty: an empty copy is not taken as a restore.
    if (!cues) continue;
    EXPECT_EQ(cues->size(), *c.expected);
    // Whatever was used is the main file now.
    auto written = json::parse(readText(file));
    ASSERT_TRUE(written && written->is_array());
    EXPECT_EQ(written->size(), *c.expected);
  }
  EXPECT_EQ(revision(), 0);  // restores are not changes of the user's data
}

// A playlist whose folder is gone (trashed, merged into another) reads as gone: the read
// makes no folder and no file, and its light copy, left in the backups, does not bring it
// back; nor is the built-in playlist made again once the library took it out. An edited list
// read before is refused rather than written back.
TEST_F(PlaylistFilesTest, APlaylistWithoutItsFolderReadsAsGoneAndNothingBringsItBack) {
  const std::string copy = R"({"version":1,"playlistId":"p","savedAt":"x","cues":)" + cueArray(3) + "}";
  // The built-in playlist needs this note, because a default without a file would otherwise be
  // seeded anew by the load below.
  storage.noteGone("default");
  for (const std::string id : {"p", "default"}) {
    SCOPED_TRACE(id);
    writeText(lightCopy(id), copy);
    EXPECT_EQ(run(storage.openPlaylist(id)), std::nullopt);
    // Resolving still answers with the place the sound would have, but must not create the folder
    // on the way.
    EXPECT_EQ(run(storage.resolveAudioPath("a.wav", id)), (folder(id) / "a.wav").string());
    EXPECT_FALSE(fs::exists(folder(id)));
    EXPECT_EQ(readText(lightCopy(id)), copy);
  }

  writeText(playlistFile("q"), cueArray(2));
  const auto read = run(storage.openPlaylist("q"));
  ASSERT_TRUE(read);
  // The folder goes away between the read and the save, while the editor still holds the cues and
  // the revision it read. Writing them back would recreate a playlist the library has taken out.
  fs::rename(folder("q"), data() / "elsewhere");
  EXPECT_THROW(run(storage.saveEditedPlaylist("q", read->cues, read->revision)), PlaylistGoneError);
  EXPECT_FALSE(fs::exists(folder("q")));
  EXPECT_EQ(revision(), 0);
}

// The copies of `main` that repairs set aside, oldest name first.
std::vector<fs::path> setAsideCopies(const fs::path& main) {
  std::vector<fs::path> out;
  const std::string prefix = main.filename().string() + ".damaged-";
  for (const auto& entry : fs::directory_iterator(main.parent_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
  }
  // A directory is listed in no fixed order. The names carry the time in fixed-width digits, so
  // sorting them as text sorts them by time.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(PlaylistFilesTest, TheUnreadableFileARepairReplacesIsSetAsideAndLogged) {
  // The number of expected cues differs per row, so it also tells which source was used; main is
  // the damaged text that must survive beside the repaired file.
  struct Case {
    const char* name;
    std::string main;
    std::optional<std::string> bak, tmp;
    bool lightCopy;
    std::size_t expected;
    std::string restoredFrom;  // relative to the data folder
  };
  const Case cases[] = {
      {"from .bak", R"([{"id":"only copy of the last edit")", cueArray(2), std::nullopt, false, 2,
       "Playlists/p/playlist.json.bak"},
      {"from .tmp", R"({"not":"a list"})", std::nullopt, cueArray(3), false, 3, "Playlists/p/playlist.json.tmp"},
      {"from the light copy", "[{broken", "also broken", std::nullopt, true, 4, "Backups/p_latest.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    const fs::path file = playlistFile("p");
    writeText(file, c.main);
    if (c.bak) writeText(file.string() + ".bak", *c.bak);
    if (c.tmp) writeText(file.string() + ".tmp", *c.tmp);
    if (c.lightCopy) writeText(lightCopy("p"), R"({"cues":)" + cueArray(4) + "}");

    EXPECT_EQ(load("p").size(), c.expected);

    EXPECT_EQ(readText(file), cueArray(static_cast<int>(c.expected)));
    // A .bak that was used stays as it was: it is still the last good copy.
    if (c.bak && c.expected == 2) {
      // Only the first row gets here. The last row has a .bak too, but a damaged one that no
      // repair could use.
      EXPECT_EQ(readText(file.string() + ".bak"), *c.bak);
    }
    const auto copies = setAsideCopies(file);
    ASSERT_EQ(copies.size(), 1u);
    // The name holds the loop's wall time in UTC: 1,700,000,000 seconds after the epoch is
    // 2023-11-14 at 22:13:20.
    EXPECT_EQ(copies[0].filename(), "playlist.json.damaged-20231114T221320.000Z");
    EXPECT_EQ(readText(copies[0]), c.main);
    const std::string log = eventLogText();
    EXPECT_NE(log.find(R"("level":"warning","tag":"STORAGE")"), std::string::npos) << log;
    EXPECT_NE(log.find("Playlists/p/playlist.json.damaged-20231114T221320.000Z; restaurado de " + c.restoredFrom),
              std::string::npos)
        << log;

    // Read again, nothing is damaged and nothing more is set aside.
    EXPECT_EQ(load("p").size(), c.expected);
    // The repair left a readable main file, so the second load has no reason to set anything
    // aside; a second copy would mean that repairs repeat.
    EXPECT_EQ(setAsideCopies(file).size(), 1u);
  }
}

TEST_F(PlaylistFilesTest, OnlyTheNewestFewSetAsideCopiesAreKept) {
  const fs::path file = playlistFile("p");
  // Wall-clock times of seven repairs: two in the same millisecond, and a clock that stepped
  // back before the last one.
  const std::int64_t times[] = {1000, 2000, 3000, 4000, 5000, 5000, 500};
  for (std::size_t i = 0; i < std::size(times); ++i) {
    SCOPED_TRACE(i);
    loop.setWallNow(1'700'000'000'000 + times[i]);
    writeText(file, "broken " + std::to_string(i));
    // Written again in every round, so the broken file has something to be repaired from.
    writeText(file.string() + ".bak", cueArray(1));
    EXPECT_EQ(load("p").size(), 1u);
  }
  std::set<std::string> kept;
  for (const auto& copy : setAsideCopies(file)) kept.insert(readText(copy));
  // Five of the seven copies stay. By name the last repair, "broken 6", is the oldest of all, yet
  // it is the newest one made, so it must not be the one dropped; "broken 0" and "broken 1" go
  // instead.
  EXPECT_EQ(kept, (std::set<std::string>{"broken 2", "broken 3", "broken 4", "broken 5", "broken 6"}));
  EXPECT_TRUE(fs::exists(file.string() + ".damaged-20231114T221325.000Z-2"));
  EXPECT_EQ(readText(file.string() + ".damaged-20231114T221320.500Z"), "broken 6");
}

TEST_F(PlaylistFilesTest, StoredFormsAreReadWithRetiredCuesDroppedAndBadElementsRefused) {
  // An older shape of the file: the list holds one object, and the cues sit inside it. The cue of
  // type "play" is dropped, and the rest is kept.
  writeText(playlistFile("old"), R"([{"cues":[{"id":"a","type":"wait"},{"id":"b","type":"play"}]}])");
  EXPECT_EQ(ids(load("old")), std::vector<std::string>{"a"});

  writeText(playlistFile("bad"), R"([{"id":"a","type":"wait"},3])");
  // The file parses and is a list, but one element is not a cue. The load fails as a whole instead
  // of handing back the good cue alone, which a later save would make permanent.
  EXPECT_THROW(run(storage.loadPlaylist("bad")), PlaylistFormatError);
  writeText(playlistFile("typed"), R"([{"id":"a","type":"wait","delay_ms":"soon"}])");
  EXPECT_THROW(run(storage.loadPlaylist("typed")), PlaylistFormatError);
}

// The legacy rules go by what a key or text says once decoded, however the file spells it.
TEST_F(PlaylistFilesTest, EscapedSpellingsOfTheLegacyFormsAreReadAsWhatTheySpell) {
  // The texts are raw strings, so the escapes reach the file as written and are decoded by the
  // JSON reader. In the second row both the key and its value are escaped and spell type and play,
  // so no cue is left.
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {R"([{"id":"p","type":"pl\u0061y"},{"id":"a","type":"wait"}])", {"a"}},
      {R"([{"id":"p","t\u0079pe":"\u0070\u006C\u0061\u0079"}])", {}},
      {R"([{"c\u0075es":[{"id":"a","type":"wait"},{"id":"b","type":"wait"}]}])", {"a", "b"}},
      {R"([{"\u0063ues":[{"id":"a","type":"wait"},{"id":"p","type":"pl\u0061y"}]}])", {"a"}},
      // And the plain spellings, in texts that are not the legacy forms, change nothing.
      {R"([{"id":"a","type":"wait","title":"\"play\"","module_params":{"cues":[],"type":"play"}}])", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeText(playlistFile("p"), c.text);
    EXPECT_EQ(ids(load("p")), c.ids);
  }
}

// Reading is iterative, but a tree that deep would overflow the stack when it is copied or
// written: such a file is damage like any other, and the next copy is used.
TEST_F(PlaylistFilesTest, AFileNestedPastTheLimitIsDamageAndTheNextCopyIsUsed) {
  // Builds one cue whose module_params holds the given number of objects inside each other; with
  // the list and the cue the whole text is two levels deeper than that.
  const auto nestedParams = [](std::size_t levels) {
    // The list and the cue are the first two levels.
    std::string text = R"([{"id":"deep","type":"wait","module_params":)";
    for (std::size_t i = 0; i < levels; ++i) text += R"({"k":)";
    text += "1";
    for (std::size_t i = 0; i < levels; ++i) text += "}";
    return text + "}]";
  };
  // The first two values sit on either side of the limit: kMaxDepth - 2 makes a text of exactly
  // kMaxDepth levels, which is read, and one more is refused. The large ones check that refusing a
  // very deep text does not itself exhaust the stack.
  for (std::size_t levels : {json::kMaxDepth - 2, json::kMaxDepth - 1, std::size_t{80'000}, std::size_t{100'000}}) {
    SCOPED_TRACE(levels);
    fs::remove_all(data());
    const bool refused = levels > json::kMaxDepth - 2;
    writeText(playlistFile("p"), nestedParams(levels));
    writeText(playlistFile("p").string() + ".bak", cueArray(2));
    auto cues = load("p");
    // The nested text holds one cue and the .bak holds two, so the count shows which file was
    // read.
    EXPECT_EQ(cues.size(), refused ? 2u : 1u);
    // Whatever was read can be saved again.
    run(storage.savePlaylist("p", cues));
    EXPECT_EQ(ids(load("p")), ids(cues));
  }
}

TEST_F(PlaylistFilesTest, SoundPathsResolveOnLoadAndOnDemand) {
  writeText(folder("p") / "media" / "x.mp3", "sound");
  writeText(folder("p") / "here.wav", "sound");
  writeText(data() / "shared.wav", "sound");
  const std::string abs = (documents.path() / "elsewhere.wav").string();
  writeText(abs, "sound");
  const std::string dir = folder("p").string();
  Json stored = Json::array();
  // Puts the path into the JSON as given. Going through savePlaylist would first change it into
  // its stored form, and the load would not see these spellings.
  auto audio = [&](const std::string& id, const std::string& path) {
    stored.push_back(SimpleCue(id, CueType::audio, id, path).toJson());
  };
  audio("media", "media/x.mp3");
  audio("bare", "x.mp3");
  audio("here", "here.wav");
  audio("shared", "shared.wav");
  audio("abs", abs);
  audio("absMissing", "/nowhere/y.wav");
  audio("asset", "assets/demo/koshi_chimes.wav");
  audio("missing", "sub/z.wav");
  // A path that climbs out is cut down to its file name inside the playlist's folder, so this one
  // becomes passwd there and is marked as missing, whatever exists outside.
  audio("climbs", "../../../etc/passwd");
  audio("assetClimbs", "assets/../../secret.wav");
  writeText(playlistFile("p"), json::dump(stored));

  auto cues = load("p");
  ASSERT_EQ(cues.size(), 10u);
  struct Expect {
    std::string path;
    bool error;
  };
  // In the order of the audio calls above, compared by index. Note the second row: on load, a bare
  // name that is not in the folder itself is looked for in media as well.
  const Expect expected[] = {
      {dir + "/media/x.mp3", false},
      {dir + "/media/x.mp3", false},
      {dir + "/here.wav", false},
      {(data() / "shared.wav").string(), false},
      {abs, false},
      {"/nowhere/y.wav", true},
      {"assets/demo/koshi_chimes.wav", false},
      {dir + "/sub/z.wav", true},
      {dir + "/passwd", true},
      {dir + "/secret.wav", true},
  };
  for (std::size_t i = 0; i < cues.size(); ++i) {
    SCOPED_TRACE(cues[i].id());
    EXPECT_EQ(cues[i].path(), expected[i].path);
    EXPECT_EQ(cues[i].hasError(), expected[i].error);
  }

  // On demand the media folder is tried only for paths that name it.
  EXPECT_EQ(run(storage.resolveAudioPath("media/x.mp3", "p")), dir + "/media/x.mp3");
  // The same bare name that the load found in media stays in the playlist's folder here, though no
  // such file exists there.
  EXPECT_EQ(run(storage.resolveAudioPath("x.mp3", "p")), dir + "/x.mp3");
  EXPECT_EQ(run(storage.resolveAudioPath("shared.wav", "p")), (data() / "shared.wav").string());
  EXPECT_EQ(run(storage.resolveAudioPath("/nowhere/y.wav", "p")), "/nowhere/y.wav");
  EXPECT_EQ(run(storage.resolveAudioPath("assets/demo/a.wav", "p")), "assets/demo/a.wav");
  EXPECT_EQ(run(storage.resolveAudioPath("../../x.wav", "p")), dir + "/x.wav");
  // The variant without an id goes by the active playlist, so the same file must come out for p.
  storage.setActivePlaylistId("p");
  EXPECT_EQ(run(storage.resolveAudioPathForActivePlaylist("here.wav")), dir + "/here.wav");
}

TEST_F(PlaylistFilesTest, SavedPathsTakeTheirStoredForm) {
  const std::string dir = folder("p").string();
  // The folder name "pp" begins with "p", the id being saved. A comparison by text alone would
  // take this file for one inside the playlist's folder.
  const std::string sibling = (data() / "Playlists" / "pp" / "x.wav").string();
  std::vector<SimpleCue> cues = {
      SimpleCue("in", CueType::audio, "", dir + "/media/a.wav"),
      SimpleCue("data", CueType::audio, "", (data() / "Shared" / "b.wav").string()),
      SimpleCue("sibling", CueType::audio, "", sibling),
      SimpleCue("out", CueType::audio, "", "/music/c.wav"),
      SimpleCue("rel", CueType::audio, "", "media/d.wav"),
      SimpleCue("asset", CueType::audio, "", "assets/demo/e.wav"),
      SimpleCue("notAudio", CueType::stop, "", dir + "/f.wav"),
  };
  run(storage.savePlaylist("p", cues));
  auto saved = json::parse(readText(playlistFile("p")));
  ASSERT_TRUE(saved);
  std::vector<std::string> paths;
  for (const auto& c : *saved) paths.push_back(c["path"].get<std::string>());
  // The nearest folder decides: inside the playlist the path is relative to it, elsewhere in the
  // data folder relative to that, and outside both it stays absolute. The stop cue keeps its full
  // path, as only audio cues are changed.
  EXPECT_EQ(paths, (std::vector<std::string>{"media/a.wav", "Shared/b.wav", "Playlists/pp/x.wav", "/music/c.wav",
                                             "media/d.wav", "assets/demo/e.wav", dir + "/f.wav"}));
  // The steps are resolved before comparing: going up and back into p leaves just the file name.
  EXPECT_EQ(run(storage.toStoredPath(dir + "/../p/g.wav", "p")), "g.wav");
  storage.setActivePlaylistId("p");
  EXPECT_EQ(run(storage.toStoredPathForActivePlaylist(dir + "/h.wav")), "h.wav");
}

TEST_F(PlaylistFilesTest, IdsThatCouldNameAnotherFolderAreRefused) {
  // The last id is given a length because a plain literal would end at its NUL and become the
  // harmless "a".
  const std::string ids[] = {"", ".", "..", "../x", "a/b", "a\\b", "c:", std::string("a\0b", 3)};
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_THROW(run(storage.loadPlaylist(id)), InvalidPlaylistIdError);
    EXPECT_THROW(run(storage.savePlaylist(id, {cue("a")})), InvalidPlaylistIdError);
    EXPECT_THROW(run(storage.playlistDirectory(id)), InvalidPlaylistIdError);
    EXPECT_THROW(run(storage.resolveAudioPath("x.wav", id)), InvalidPlaylistIdError);
    EXPECT_THROW(run(storage.toStoredPath("/x.wav", id)), InvalidPlaylistIdError);
  }
  // Refusal has to come before any folder is made: "../x" would have created x beside Playlists,
  // and "a/b" would have created a inside it.
  EXPECT_FALSE(fs::exists(documents.path() / "CorvaneData" / "x"));
  EXPECT_FALSE(fs::exists(documents.path() / "CorvaneData" / "Playlists" / "a"));
  EXPECT_EQ(revision(), 0);
}

// The cues are taken by value because the coroutine outlives the braces they come from, while
// storage and the counter must outlive it. The counter rises only when the save ends without an
// error.
Task<void> saveCounting(CorvaneStorageService& storage, std::vector<SimpleCue> cues, int& finished) {
  Task<void> saving = storage.savePlaylist("p", std::move(cues));
  co_await std::move(saving);
  ++finished;
}

TEST_F(PlaylistFilesTest, OverlappingSavesOfOnePlaylistLeaveTheMarkerTrueToTheLastOne) {
  // Both saves start before either ends, as two quick edits of one playlist do (once the data
  // folder is known, which the index load at start-up makes sure of).
  run(storage.baseDirectory());
  int finished = 0;
  spawn(saveCounting(storage, {cue("a")}, finished));
  spawn(saveCounting(storage, {}, finished));
  pumpUntil([&] { return finished == 2; });
  // The order of the calls decides, not which save happens to end first. The empty list was saved
  // last, so both the file and its marker must speak for it.
  EXPECT_EQ(readText(playlistFile("p")), "[]");
  EXPECT_TRUE(fs::exists(marker("p")));
  EXPECT_TRUE(load("p").empty());

  // The other way round: the later save has a cue, so it must also remove the marker that the
  // empty save before it writes. The counter goes on from 2, hence the wait for 4.
  spawn(saveCounting(storage, {}, finished));
  spawn(saveCounting(storage, {cue("b")}, finished));
  pumpUntil([&] { return finished == 4; });
  EXPECT_FALSE(fs::exists(marker("p")));
  EXPECT_EQ(ids(load("p")), std::vector<std::string>{"b"});
}

}  // namespace
