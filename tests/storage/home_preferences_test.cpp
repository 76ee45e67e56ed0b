/*
 * Checks HomePreferencesService over the fixture's preference store, its settings copy in the
 * backups folder and the playlist index. A load reads the store, but when the settings are gone
 * from it, the copy's usable members are put into the store first. A save goes the other way: the
 * store, then the copy, then a raised backup revision, so a failure in the first step leaves the
 * other two untouched. The index tests cover the choice of the active playlist and a save that
 * waits for its turn behind an import.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/storage/home_preferences_service.h"
#include "platform/prefs/json_preference_store.h"
#include "tests/storage/playlist_fixture.h"

using namespace corvane;
using namespace corvane::testing_support;

namespace {

class HomePreferencesTest : public PlaylistFixture {
 protected:
  fs::path copyFile() const { return backups() / "settings_latest.json"; }
  // Works on the fixture's own store, storage and backup, so a test can plant values in store
  // before a call and read revision() after it.
  HomePreferencesService prefs{storage, nullptr, store, &backup};
};

TEST_F(HomePreferencesTest, AnEmptyStoreWithoutACopyGivesTheDefaultsAndRunsTheMigrationOnce) {
  HomeSettings settings = run(prefs.loadSettings());
  EXPECT_EQ(settings, HomeSettings{});
  // Written as numbers because the comparison above would hold for whatever defaults HomeSettings
  // has.
  EXPECT_EQ(settings.minGoInterval, 0.25);
  EXPECT_EQ(settings.masterVolume, 0.8);
  EXPECT_TRUE(settings.scrollHaptic);
  // The load itself writes these two: the switch as off, and the mark that keeps the migration
  // from running again.
  EXPECT_EQ(store->getBool("btWarmupEnabled"), false);
  EXPECT_EQ(store->getBool("btWarmupMigratedV1"), true);
}

// The first load finds the switch on without the migration's mark and turns it off. A later choice
// of the user must last, so after saving it as on, two loads in a row still give true.
TEST_F(HomePreferencesTest, TheWarmupMigrationTurnsAnOldSwitchOffOnlyOnce) {
  store->setBool("btWarmupEnabled", true);
  EXPECT_FALSE(run(prefs.loadSettings()).btWarmupEnabled);
  run(prefs.saveSettings(HomeSettings{}.copyWith({.btWarmupEnabled = true})));
  EXPECT_TRUE(run(prefs.loadSettings()).btWarmupEnabled);
  EXPECT_TRUE(run(prefs.loadSettings()).btWarmupEnabled);
}

TEST_F(HomePreferencesTest, AnEmptiedStoreIsRestoredFromTheCopy) {
  writeText(copyFile(), R"({"settingFlashOnGo":true,"masterVolume":1,"btWarmupEnabled":true,"btWarmupMigratedV1":true,)"
                        R"("volumeUpAction":"stop"})");
  HomeSettings settings = run(prefs.loadSettings());
  EXPECT_TRUE(settings.flashOnGo);
  EXPECT_EQ(settings.masterVolume, 1.0);
  // The copy spells this value as the integer 1, but the settings are read as reals, so the
  // restore has to store it as one.
  EXPECT_EQ(store->kindOf("masterVolume"), PreferenceKind::Real);
  EXPECT_TRUE(settings.btWarmupEnabled);  // the copy carried the migration
  EXPECT_EQ(settings.volumeUpAction, "stop");
}

// A member of the wrong kind must not reach the store, where it would make every later load fail.
// Here masterVolume, volumeUpAction and settingScrollHaptic fall back to 0.8, "go" and true, while
// their well-formed neighbours are restored.
TEST_F(HomePreferencesTest, AWronglyTypedMemberOfTheCopyIsSkippedAndLaterLoadsStillWork) {
  writeText(copyFile(), R"({"masterVolume":"loud","settingFlashOnGo":true,"volumeUpAction":5,)"
                        R"("settingScrollHaptic":"no","settingVolShow":0.5,"app_locale":"xx","goKeyCode":"x"})");
  HomeSettings first = run(prefs.loadSettings());
  EXPECT_TRUE(first.flashOnGo);
  EXPECT_EQ(first.masterVolume, 0.8);
  EXPECT_EQ(first.volumeUpAction, "go");
  EXPECT_TRUE(first.scrollHaptic);
  EXPECT_EQ(first.volShow, 0.5);
  // A key code is an integer: a copy can only offer it as a real or a text, so it stays out.
  EXPECT_EQ(store->getText("app_locale"), "xx");
  EXPECT_FALSE(store->containsKey("goKeyCode"));
  // This load finds the restored settings in the store, so it shows that what the first one wrote
  // there is readable.
  EXPECT_EQ(run(prefs.loadSettings()), first);
  EXPECT_NO_THROW(run(prefs.loadExternalKeys()));
}

TEST_F(HomePreferencesTest, MembersBeyondTheSettingsAreRestoredByTheirJsonKind) {
  struct Case {
    const char* member;
    const char* json;
    std::optional<PreferenceValue> restored;  // none: the member is skipped
  };
  const Case cases[] = {
      {"extraFlag", "true", PreferenceValue(true)},
      {"extraCount", "3", PreferenceValue(3.0)},  // integers become reals
      {"extraRatio", "0.25", PreferenceValue(0.25)},
      {"extraName", R"("abc")", PreferenceValue(std::string("abc"))},
      {"extraNull", "null", std::nullopt},
      {"extraList", "[1,2]", std::nullopt},
      {"extraObject", R"({"a":1})", std::nullopt},
      {"stopKeyCode", "32", std::nullopt},                                       // read as an integer by the keys
      {"corvane_backup_local_revision", "9", PreferenceValue(std::int64_t{4})},  // kept as held
      {"app_locale", R"("de")", PreferenceValue(std::string("de"))},
  };
  // Holding this key alone does not make the store count as filled: the copy is still restored,
  // but its 9 does not replace the 4 held here.
  store->setInt("corvane_backup_local_revision", 4);
  std::string copy = R"({"settingFlashOnGo":true)";
  // All cases go into one object, so a skipped member must not stop the ones after it from being
  // restored.
  for (const auto& c : cases) copy += std::string(",\"") + c.member + "\":" + c.json;
  writeText(copyFile(), copy + "}");

  EXPECT_TRUE(run(prefs.loadSettings()).flashOnGo);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(store->value(c.member), c.restored);
  }
  EXPECT_NO_THROW(run(prefs.loadExternalKeys()));
}

// The text breaks off inside a value, so it does not parse at all and no member of it is used, not
// even as a partial restore.
TEST_F(HomePreferencesTest, ADamagedCopyRestoresNothingAndDoesNotFailTheLoad) {
  writeText(copyFile(), R"({"settingFlashOnGo":tr)");
  EXPECT_EQ(run(prefs.loadSettings()), HomeSettings{});
}

TEST_F(HomePreferencesTest, ACorruptPreferenceFileIsRestoredFromTheCopy) {
  // The settings were saved once, then the preference file was destroyed.
  const fs::path file = documents.path() / "config" / "preferences.json";
  fs::create_directories(file.parent_path());
  auto fileStore = std::make_shared<JsonPreferenceStore>(file.string());
  HomePreferencesService saving{storage, nullptr, fileStore, &backup};
  const HomeSettings chosen =
      HomeSettings{}.copyWith({.flashOnGo = true, .volumeDownAction = "panic", .masterVolume = 0.5});
  run(saving.saveSettings(chosen));
  // The store's side files are destroyed as well, so nothing beside the preference file can bring
  // the settings back and only the copy is left.
  for (const char* suffix : {"", ".bak", ".tmp"}) writeText(file.string() + suffix, "\x01garbage{");

  auto reopened = std::make_shared<JsonPreferenceStore>(file.string());
  EXPECT_FALSE(reopened->containsKey("settingFlashOnGo"));
  HomePreferencesService loading{storage, nullptr, reopened, &backup};
  EXPECT_EQ(run(loading.loadSettings()), chosen);
  // The restored settings are written into the reopened store too, not just handed back to the
  // caller.
  EXPECT_EQ(reopened->getBool("settingFlashOnGo"), true);
}

// In contrast to a bad member of the copy, which is skipped, a bad value in the store itself ends
// the load with an error.
TEST_F(HomePreferencesTest, AStoredValueOfTheWrongKindFailsTheLoad) {
  store->setBool("settingFlashOnGo", false);
  store->setText("masterVolume", "loud");
  EXPECT_THROW(run(prefs.loadSettings()), HomePreferencesError);
}

// The settings ask for modulesEnabled true while the store holds false. The save must leave the
// stored value alone, and the copy must take it from the store rather than from the settings
// passed in.
TEST_F(HomePreferencesTest, SavingWritesTheCopyLeavesModulesEnabledAndReportsTheChange) {
  store->setText("executionMode", "old");
  store->setBool("modulesEnabled", false);
  // Counted as a difference, since the two values planted above may have caused writes of their
  // own.
  const int writesBefore = store->writeCount();
  run(prefs.saveSettings(HomeSettings{}.copyWith({.modulesEnabled = true, .volShow = 0.75})));

  EXPECT_FALSE(store->containsKey("executionMode"));
  EXPECT_EQ(store->getBool("modulesEnabled"), false);
  EXPECT_EQ(store->getReal("settingVolShow"), 0.75);
  EXPECT_EQ(revision(), 1);
  // One write of the file for the record, then the backup record's own.
  EXPECT_LE(store->writeCount() - writesBefore, 2);

  auto copy = json::parse(readText(copyFile()));
  ASSERT_TRUE(copy);
  std::vector<std::string> keys;
  // Collected in file order and compared as a list, so a moved, added or missing member of the
  // copy fails the test.
  for (const auto& [key, value] : copy->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "settingFlashOnGo", "settingMinGoInterval", "settingGlobalStopFadeSeconds", "modulesEnabled",
                      "volumeButtonsEnabled", "volumeUpAction", "volumeDownAction", "btWarmupEnabled",
                      "btWarmupMigratedV1", "screenLockEnabled", "settingVolShow", "settingVolSpeech", "masterVolume",
                      "settingScrollHaptic", "settingProximityEnabled", "settingProximityMaxSwipeS",
                      "settingProximityHoldS", "settingProximityNearThresholdCm"}));
  EXPECT_EQ((*copy)["modulesEnabled"], false);
  EXPECT_EQ((*copy)["btWarmupMigratedV1"], true);
  EXPECT_TRUE((*copy)["settingGlobalStopFadeSeconds"].is_number_float());

  // Planted a second time to show that a load removes the retired key as well, not only a save.
  store->setText("executionMode", "old");
  run(prefs.loadSettings());
  EXPECT_FALSE(store->containsKey("executionMode"));
}

TEST_F(HomePreferencesTest, AFailedPreferenceWriteFailsTheSaveBeforeTheCopyAndTheReport) {
  store->failWrites(true);
  EXPECT_THROW(run(prefs.saveSettings(HomeSettings{})), HomePreferencesError);
  EXPECT_THROW(run(prefs.saveExternalControlKeys({.goKeyCode = 1})), HomePreferencesError);
  store->failWrites(false);
  EXPECT_FALSE(fs::exists(copyFile()));
  // A successful save raises the revision by one, so 0 shows that neither of the two failed saves
  // was reported.
  EXPECT_EQ(revision(), 0);
}

// An absent code has to remove the key, or the old 13 would come back on the next load. The save
// touches two keys but counts as one change, so the revision is 1.
TEST_F(HomePreferencesTest, KeyCodesAreStoredAsIntegersAndRemovedWhenAbsent) {
  store->setInt("goKeyCode", 13);
  run(prefs.saveExternalControlKeys({.goKeyCode = std::nullopt, .stopKeyCode = 32}));
  EXPECT_FALSE(store->containsKey("goKeyCode"));
  EXPECT_EQ(store->getInt("stopKeyCode"), 32);
  EXPECT_EQ(run(prefs.loadExternalKeys()), (ExternalControlKeys{std::nullopt, 32}));
  EXPECT_EQ(revision(), 1);
}

// With no active id, the first playlist in insertion order is taken: b, although a sorts before
// it. Once a playlist with the id "default" is listed, it wins even from the last place.
TEST_F(HomePreferencesTest, ASnapshotWithoutActiveIdIsReadBackWithTheFirstListedPlaylist) {
  PlaylistNames names;
  names.set("b", "B");
  names.set("a", "A");
  run(prefs.savePlaylistIndexSnapshot({std::nullopt, names}));
  EXPECT_EQ(readText(data() / "playlists_index.json"), R"({"activeId":null,"playlists":{"b":"B","a":"A"}})");
  auto snapshot = run(prefs.loadPlaylistIndex());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->activeId, "b");
  EXPECT_EQ(snapshot->playlists, names);

  names.set("default", "Default");
  run(prefs.savePlaylistIndexSnapshot({std::nullopt, names}));
  EXPECT_EQ(run(prefs.loadPlaylistIndex())->activeId, "default");
}

}  // namespace

namespace {

// The home screen picks the active playlist with names it read a while ago; an import that
// saved the index meanwhile (in the index's turn, ahead of the home's save) keeps the name it
// gave its playlist. Without an index that reads, the home's own names are written.
TEST_F(HomePreferencesTest, TheHomesIndexSaveTakesTheNamesTheIndexHoldsInItsTurn) {
  run(prefs.savePlaylistIndexSnapshot({"pl1", {{"pl1", "One"}}}));
  const PlaylistNames readBefore{{"pl1", "One"}};

  std::optional<TurnHold> import;
  import.emplace(run(storage.turns().take({TurnKey::playlistIndex()})));
  bool done = false;
  std::optional<PlaylistNames> written;
  std::exception_ptr error;
  // Errors are captured beside the result, since the save has to run side by side with the import
  // instead of through run, which would wait for its end.
  Task<void> homeSave = captureInto(prefs.saveActivePlaylistId({"pl1", readBefore}), written, error, done);
  homeSave.start();
  loop.runUntilIdle();
  // The import still holds the index's turn, so the home's save has started but can only wait.
  EXPECT_FALSE(done);
  run(storage.savePlaylistIndex(*import, "imp", {{"pl1", "One"}, {"imp", "Imported show"}}));
  import.reset();
  // The turn was given back just above; only now can the home's save read the index and write it.
  pump(done);
  ASSERT_FALSE(error);
  // The id comes from the home, the names from the index: pl1 becomes active again, and "imp"
  // survives although readBefore does not know it.
  const PlaylistNames both{{"pl1", "One"}, {"imp", "Imported show"}};
  EXPECT_EQ(*written, both);
  EXPECT_EQ(readText(data() / "playlists_index.json"),
            R"({"activeId":"pl1","playlists":{"pl1":"One","imp":"Imported show"}})");

  // Without the data folder there is no index to take names from, so the names passed in are the
  // ones written.
  fs::remove_all(data());
  EXPECT_EQ(run(prefs.saveActivePlaylistId({"a", {{"a", "A"}}})), (PlaylistNames{{"a", "A"}}));
  EXPECT_EQ(readText(data() / "playlists_index.json"), R"({"activeId":"a","playlists":{"a":"A"}})");
}

}  // namespace
