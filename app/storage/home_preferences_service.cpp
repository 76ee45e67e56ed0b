/*
 * Moves the home settings and the two key codes between typed records and the preference store,
 * and passes the playlist index on to the repository or the storage service. Loading first refills
 * an emptied store from the JSON settings copy, then migrates, then reads each field with its
 * default as fallback. Saving runs in the order store, copy, change report, so a failed store
 * write stops before the other two. The kind table and the typed readers must agree, because a
 * value of another kind makes a read throw.
 */
#include "app/storage/home_preferences_service.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/storage_layout.h"
#include "platform/api/preference_store.h"
#include "app/storage/save_recorder.h"

namespace corvane {

namespace {

// These names serve both as preference keys and as members of the settings copy, so renaming one
// cuts off the values already stored in both places.
constexpr const char* kFlashOnGo = "settingFlashOnGo";
constexpr const char* kMinGoInterval = "settingMinGoInterval";
constexpr const char* kGlobalStopFade = "settingGlobalStopFadeSeconds";
constexpr const char* kModulesEnabled = "modulesEnabled";
constexpr const char* kVolumeButtons = "volumeButtonsEnabled";
constexpr const char* kVolumeUpAction = "volumeUpAction";
constexpr const char* kVolumeDownAction = "volumeDownAction";
constexpr const char* kBtWarmup = "btWarmupEnabled";
constexpr const char* kBtWarmupMigrated = "btWarmupMigratedV1";
constexpr const char* kScreenLock = "screenLockEnabled";
constexpr const char* kVolShow = "settingVolShow";
constexpr const char* kVolSpeech = "settingVolSpeech";
constexpr const char* kMasterVolume = "masterVolume";
constexpr const char* kScrollHaptic = "settingScrollHaptic";
constexpr const char* kProximityEnabled = "settingProximityEnabled";
constexpr const char* kProximityMaxSwipe = "settingProximityMaxSwipeS";
constexpr const char* kProximityHold = "settingProximityHoldS";
constexpr const char* kProximityThreshold = "settingProximityNearThresholdCm";
// This key is removed on load and save and read nowhere here, so it has no entry in the kind table
// below.
constexpr const char* kExecutionMode = "executionMode";
constexpr const char* kGoKeyCode = "goKeyCode";
constexpr const char* kStopKeyCode = "stopKeyCode";

// The keys this service reads, with the kind each must hold: the members of the settings copy
// in their written order, then the key codes, which the copy never carries.
struct KnownKey {
  const char* key;
  PreferenceKind kind;
};
// The Int entries also guard the restore: copiedValue turns a JSON number into a real, so a
// "goKeyCode" of 32 found in the copy becomes 32.0, mismatches Int and is skipped.
constexpr KnownKey kKnownKeys[] = {
    {kFlashOnGo, PreferenceKind::Bool},        {kMinGoInterval, PreferenceKind::Real},
    {kGlobalStopFade, PreferenceKind::Real},   {kModulesEnabled, PreferenceKind::Bool},
    {kVolumeButtons, PreferenceKind::Bool},    {kVolumeUpAction, PreferenceKind::Text},
    {kVolumeDownAction, PreferenceKind::Text}, {kBtWarmup, PreferenceKind::Bool},
    {kBtWarmupMigrated, PreferenceKind::Bool}, {kScreenLock, PreferenceKind::Bool},
    {kVolShow, PreferenceKind::Real},          {kVolSpeech, PreferenceKind::Real},
    {kMasterVolume, PreferenceKind::Real},     {kScrollHaptic, PreferenceKind::Bool},
    {kProximityEnabled, PreferenceKind::Bool}, {kProximityMaxSwipe, PreferenceKind::Real},
    {kProximityHold, PreferenceKind::Real},    {kProximityThreshold, PreferenceKind::Real},
    {kGoKeyCode, PreferenceKind::Int},         {kStopKeyCode, PreferenceKind::Int},
};

// No result means that the table sets no rule for the key; restoreFromCopy then compares the
// member only with what the store holds.
std::optional<PreferenceKind> knownKind(const std::string& key) {
  for (const auto& known : kKnownKeys) {
    if (key == known.key) return known.kind;
  }
  return std::nullopt;
}

// A member of the copy as the store keeps it: a boolean as a boolean, any number as a real, a
// text as a text; none for every other JSON kind.
std::optional<PreferenceValue> copiedValue(const Json& value) {
  if (value.is_boolean()) return PreferenceValue(value.get<bool>());
  // Integers count as numbers too: a volume written as 1 comes back as 1.0, which the real-valued
  // readers accept, while a stored integer would make them throw.
  if (value.is_number()) return PreferenceValue(value.get<double>());
  if (value.is_string()) return PreferenceValue(value.get<std::string>());
  return std::nullopt;
}

// The key must be present, because the result of kindOf is dereferenced unchecked; the readers
// call this only after value() has returned something.
[[noreturn]] void wrongKind(const PreferenceStore& store, const std::string& key, PreferenceKind expected) {
  throw HomePreferencesError("preference \"" + key + "\" holds a " + preferenceKindName(*store.kindOf(key)) +
                             ", not a " + preferenceKindName(expected));
}

// T must be exactly the variant alternative that belongs to `kind`, since get_if converts nothing.
// An absent key gives the fallback, but a present value of another kind throws instead of being
// replaced by the fallback.
template <class T>
T read(const PreferenceStore& store, const std::string& key, PreferenceKind kind, T fallback) {
  auto value = store.value(key);
  if (!value) return fallback;
  if (auto* v = std::get_if<T>(&*value)) return *v;
  wrongKind(store, key, kind);
}

// Has no fallback parameter because absence carries meaning here: a key code that is not stored is
// an unbound key.
std::optional<std::int64_t> readInt(const PreferenceStore& store, const std::string& key) {
  auto value = store.value(key);
  if (!value) return std::nullopt;
  if (auto* v = std::get_if<std::int64_t>(&*value)) return *v;
  wrongKind(store, key, PreferenceKind::Int);
}

// This wrapper and the two below fix the pairing of C++ type and PreferenceKind, so a caller
// cannot name one kind in the error text and test for another.
bool readBool(const PreferenceStore& s, const char* key, bool fallback) {
  return read<bool>(s, key, PreferenceKind::Bool, fallback);
}
double readReal(const PreferenceStore& s, const char* key, double fallback) {
  return read<double>(s, key, PreferenceKind::Real, fallback);
}
std::string readText(const PreferenceStore& s, const char* key, std::string fallback) {
  return read<std::string>(s, key, PreferenceKind::Text, std::move(fallback));
}

PreferenceStore::Change set(const char* key, PreferenceValue value) {
  return {key, std::move(value)};
}
// A change without a value asks the store to drop the key, so removals can travel in the same
// batch as writes.
PreferenceStore::Change removal(const char* key) {
  return {key, std::nullopt};
}

}  // namespace

bool operator==(const PlaylistIndexSnapshot& a, const PlaylistIndexSnapshot& b) {
  if (a.activeId != b.activeId || a.playlists.size() != b.playlists.size()) return false;
  auto ia = a.playlists.begin();
  // Only `ib` is tested against its end; the size comparison above is what keeps `ia` from running
  // past its own.
  for (auto ib = b.playlists.begin(); ib != b.playlists.end(); ++ia, ++ib) {
    if (*ia != *ib) return false;
  }
  return true;
}

HomePreferencesService::HomePreferencesService(ICorvaneStorageService& storage, IPlaylistIndexRepository* playlists,
                                               std::shared_ptr<PreferenceStore> store,
                                               SaveRecorder* backupStatus)
    : _storage(storage), _playlists(playlists), _store(std::move(store)), _backupStatus(backupStatus) {}

HomePreferencesService::~HomePreferencesService() = default;

PreferenceStore& HomePreferencesService::store() const {
  return _store ? *_store : PreferenceStore::instance();
}

// With neither a given recorder nor a process recorder the change goes unreported, and the save
// still succeeds.
Task<void> HomePreferencesService::markChanged() {
  SaveRecorder* recorder = _backupStatus ? _backupStatus : SaveRecorder::processRecorder();
  if (!recorder) co_return;
  Task<void> marking = recorder->markChanged();
  co_await std::move(marking);
}

// Works on a best-effort basis: an unavailable data folder, an unreadable file, or text that is
// not a JSON object leaves the store as it was, and loadSettings goes on with defaults.
Task<void> HomePreferencesService::restoreFromCopy(PreferenceStore& s) {
  std::string path;
  try {
    Task<std::string> resolving = _storage.baseDirectory();
    path = storage_layout::settingsCopy(co_await std::move(resolving));
  } catch (const std::exception&) {
    co_return;
  }
  auto text = atomic_file::readFile(path);
  if (!text) co_return;
  auto copy = json::parse(*text);
  if (!copy || !copy->is_object()) co_return;
  std::vector<PreferenceStore::Change> changes;
  for (const auto& [key, value] : copy->items()) {
    auto restored = copiedValue(value);
    if (!restored) continue;
    // A member never changes the kind of a key: not of one this service reads (a wrong kind
    // there would make every later load fail), nor of one the store still holds for another
    // reader (which would lose its value).
    const PreferenceKind kind = preferenceKindOf(*restored);
    // A member that fails is dropped alone: with "masterVolume" holding a text, the volume keeps
    // its default while the other members are still restored.
    if (auto expected = knownKind(key); expected && *expected != kind) continue;
    // This also covers keys outside the table, which are restored when the store lacks them or
    // holds the same kind.
    if (auto held = s.kindOf(key); held && *held != kind) continue;
    changes.push_back({key, std::move(*restored)});
  }
  if (!changes.empty()) s.setValues(std::move(changes));
}

Task<HomeSettings> HomePreferencesService::loadSettings() {
  PreferenceStore& s = store();
  // This key stands for the whole record, because saveSettings writes it every time. Its absence
  // means nothing was saved or the store was emptied; on a first run there is simply no copy to
  // restore.
  if (!s.containsKey(kFlashOnGo)) {
    Task<void> restoring = restoreFromCopy(s);
    co_await std::move(restoring);
  }

  std::vector<PreferenceStore::Change> changes;
  // Must come after the restore: the copy carries the migrated flag as true, so a restored warm-up
  // setting survives. Tested earlier, the flag would be absent and the warm-up would be switched
  // off again. Absent and false both count as not migrated.
  if (s.getBool(kBtWarmupMigrated) != true) {
    changes.push_back(set(kBtWarmup, false));
    changes.push_back(set(kBtWarmupMigrated, true));
  }
  // Testing for the key first keeps an ordinary load from writing the preferences at all.
  if (s.containsKey(kExecutionMode)) changes.push_back(removal(kExecutionMode));
  // A write that fails here leaves the values in memory; the next save carries them.
  if (!changes.empty()) s.setValues(std::move(changes));

  // The fresh record supplies the fallbacks, so the defaults live only in HomeSettings: without a
  // stored interval, minGoInterval stays 0.25. The first value of a wrong kind throws, and no
  // partly filled record is returned.
  HomeSettings out;
  out.flashOnGo = readBool(s, kFlashOnGo, out.flashOnGo);
  out.minGoInterval = readReal(s, kMinGoInterval, out.minGoInterval);
  out.globalStopFadeSeconds = readReal(s, kGlobalStopFade, out.globalStopFadeSeconds);
  out.modulesEnabled = readBool(s, kModulesEnabled, out.modulesEnabled);
  out.volumeButtonsEnabled = readBool(s, kVolumeButtons, out.volumeButtonsEnabled);
  out.volumeUpAction = readText(s, kVolumeUpAction, out.volumeUpAction);
  out.volumeDownAction = readText(s, kVolumeDownAction, out.volumeDownAction);
  out.btWarmupEnabled = readBool(s, kBtWarmup, out.btWarmupEnabled);
  out.screenLockEnabled = readBool(s, kScreenLock, out.screenLockEnabled);
  out.volShow = readReal(s, kVolShow, out.volShow);
  out.volSpeech = readReal(s, kVolSpeech, out.volSpeech);
  out.masterVolume = readReal(s, kMasterVolume, out.masterVolume);
  out.scrollHaptic = readBool(s, kScrollHaptic, out.scrollHaptic);
  out.proximityEnabled = readBool(s, kProximityEnabled, out.proximityEnabled);
  out.proximityMaxSwipeS = readReal(s, kProximityMaxSwipe, out.proximityMaxSwipeS);
  out.proximityHoldS = readReal(s, kProximityHold, out.proximityHoldS);
  out.proximityNearThresholdCm = readReal(s, kProximityThreshold, out.proximityNearThresholdCm);
  co_return out;
}

// The record is taken by value so that it lives in the coroutine across the awaits below, whatever
// the caller does with its own.
Task<void> HomePreferencesService::saveSettings(HomeSettings settings) {
  PreferenceStore& s = store();
  // One write of the preference file for the whole record.
  std::vector<PreferenceStore::Change> changes = {
      set(kFlashOnGo, settings.flashOnGo),
      set(kMinGoInterval, settings.minGoInterval),
      set(kGlobalStopFade, settings.globalStopFadeSeconds),
      removal(kExecutionMode),
      set(kVolumeButtons, settings.volumeButtonsEnabled),
      set(kVolumeUpAction, settings.volumeUpAction),
      set(kVolumeDownAction, settings.volumeDownAction),
      set(kBtWarmup, settings.btWarmupEnabled),
      set(kScreenLock, settings.screenLockEnabled),
      set(kVolShow, settings.volShow),
      set(kVolSpeech, settings.volSpeech),
      set(kMasterVolume, settings.masterVolume),
      set(kScrollHaptic, settings.scrollHaptic),
      set(kProximityEnabled, settings.proximityEnabled),
      set(kProximityMaxSwipe, settings.proximityMaxSwipeS),
      set(kProximityHold, settings.proximityHoldS),
      set(kProximityThreshold, settings.proximityNearThresholdCm),
  };
  if (!s.setValues(std::move(changes))) {
    throw HomePreferencesError("the home settings could not be saved: " + s.lastError());
  }

  Json copy = Json::object();
  copy[kFlashOnGo] = settings.flashOnGo;
  copy[kMinGoInterval] = settings.minGoInterval;
  copy[kGlobalStopFade] = settings.globalStopFadeSeconds;
  // Taken from the store and not from `settings`, because this save does not store the field; the
  // copy therefore mirrors what the store really holds.
  copy[kModulesEnabled] = s.getBool(kModulesEnabled).value_or(false);
  copy[kVolumeButtons] = settings.volumeButtonsEnabled;
  copy[kVolumeUpAction] = settings.volumeUpAction;
  copy[kVolumeDownAction] = settings.volumeDownAction;
  copy[kBtWarmup] = settings.btWarmupEnabled;
  // Written as true whatever the store says, so that a later restore does not set off the
  // migration and reset the warm-up value saved just above.
  copy[kBtWarmupMigrated] = true;
  copy[kScreenLock] = settings.screenLockEnabled;
  copy[kVolShow] = settings.volShow;
  copy[kVolSpeech] = settings.volSpeech;
  copy[kMasterVolume] = settings.masterVolume;
  copy[kScrollHaptic] = settings.scrollHaptic;
  copy[kProximityEnabled] = settings.proximityEnabled;
  copy[kProximityMaxSwipe] = settings.proximityMaxSwipeS;
  copy[kProximityHold] = settings.proximityHoldS;
  copy[kProximityThreshold] = settings.proximityNearThresholdCm;
  try {
    Task<std::string> resolving = _storage.baseDirectory();
    std::string base = co_await std::move(resolving);
    Task<void> writing = _storage.writeAtomic(storage_layout::settingsCopy(base), json::dump(copy));
    co_await std::move(writing);
  } catch (const std::exception&) {
    // The copy only restores a lost store; the settings themselves are saved.
  }

  // Stands outside the try block, so an error from the recorder reaches the caller, although the
  // settings are already stored by then.
  Task<void> marking = markChanged();
  co_await std::move(marking);
}

// An absent code stays empty, but one stored as another kind fails with HomePreferencesError, as
// in loadSettings.
Task<ExternalControlKeys> HomePreferencesService::loadExternalKeys() {
  PreferenceStore& s = store();
  ExternalControlKeys keys;
  keys.goKeyCode = readInt(s, kGoKeyCode);
  keys.stopKeyCode = readInt(s, kStopKeyCode);
  co_return keys;
}

// Both codes go in one batch, so a rebinding is one write. They are not put in the settings copy,
// so an emptied store comes back without them.
Task<void> HomePreferencesService::saveExternalControlKeys(ExternalControlKeys keys) {
  PreferenceStore& s = store();
  std::vector<PreferenceStore::Change> changes = {
      keys.goKeyCode ? set(kGoKeyCode, *keys.goKeyCode) : removal(kGoKeyCode),
      keys.stopKeyCode ? set(kStopKeyCode, *keys.stopKeyCode) : removal(kStopKeyCode),
  };
  if (!s.setValues(std::move(changes))) {
    throw HomePreferencesError("the GO and STOP keys could not be saved: " + s.lastError());
  }
  Task<void> marking = markChanged();
  co_await std::move(marking);
}

// Only the direct storage path turns an exception into "no index"; whatever the repository throws
// passes through to the caller.
Task<std::optional<PlaylistIndexSnapshot>> HomePreferencesService::loadPlaylistIndex() {
  std::optional<PlaylistIndex> index;
  if (_playlists) {
    Task<std::optional<PlaylistIndex>> loading = _playlists->loadPlaylistIndex();
    index = co_await std::move(loading);
  } else {
    try {
      Task<PlaylistIndex> loading = _storage.loadPlaylistIndex();
      index = co_await std::move(loading);
    } catch (const std::exception&) {
      // As the repository answers: no index at all (the data folder cannot be had).
    }
  }
  if (!index) co_return std::nullopt;
  PlaylistIndexSnapshot snapshot;
  snapshot.activeId = std::move(index->activeId);
  snapshot.playlists = std::move(index->playlists);
  co_return snapshot;
}

// The snapshot is consumed: its id and names are moved into whichever target is in use.
Task<void> HomePreferencesService::savePlaylistIndexSnapshot(PlaylistIndexSnapshot snapshot) {
  if (_playlists) {
    Task<void> saving = _playlists->savePlaylistIndex(std::move(snapshot.activeId), std::move(snapshot.playlists));
    co_await std::move(saving);
  } else {
    Task<void> saving = _storage.savePlaylistIndex(std::move(snapshot.activeId), std::move(snapshot.playlists));
    co_await std::move(saving);
  }
}

// Goes to the storage service even when a repository was given, unlike the two methods above.
Task<PlaylistNames> HomePreferencesService::saveActivePlaylistId(PlaylistIndexSnapshot snapshot) {
  Task<PlaylistNames> saving = _storage.saveActiveIdInIndex(std::move(snapshot.activeId), std::move(snapshot.playlists));
  co_return co_await std::move(saving);
}

}  // namespace corvane
