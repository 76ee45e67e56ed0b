#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/task.h"
#include "app/storage/home_settings.h"
#include "app/storage/playlist_index.h"

namespace corvane {

class SaveRecorder;
class ICorvaneStorageService;
class PreferenceStore;

// The playlist index as the home screen holds it.
struct PlaylistIndexSnapshot {
  std::optional<std::string> activeId{};
  PlaylistNames playlists{};

  // Order-sensitive, like PlaylistIndex.
  friend bool operator==(const PlaylistIndexSnapshot& a, const PlaylistIndexSnapshot& b);
};

// A preference held a value of another kind than its field expects, or a preference write
// failed; the text names the key.
class HomePreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The home screen's settings, the GO and STOP key codes and the playlist index snapshot,
// persisted in the preference store, with a copy of the settings in
// <data folder>/Backups/settings_latest.json from which an emptied store is restored.
//
// Loop thread only. Each save is one batched write of the preference file.
class HomePreferencesService {
 public:
  static constexpr const char* kSettingsCopyFile = "settings_latest.json";

  // Without a playlist repository the index goes straight to `storage`; without a store or a
  // save recorder each call takes PreferenceStore::instance() and the process's
  // SaveRecorder at that moment. `storage` (and the others given)
  // must outlive the service and its tasks.
  explicit HomePreferencesService(ICorvaneStorageService& storage, IPlaylistIndexRepository* playlists = nullptr,
                                  std::shared_ptr<PreferenceStore> store = nullptr,
                                  SaveRecorder* backupStatus = nullptr);
  ~HomePreferencesService();
  HomePreferencesService(const HomePreferencesService&) = delete;
  HomePreferencesService& operator=(const HomePreferencesService&) = delete;

  // Restores an emptied store from the settings copy (only members whose JSON kind matches
  // their field), migrates the Bluetooth warm-up once, removes "executionMode", then reads
  // every field. Fails with HomePreferencesError when the store holds a value of the wrong
  // kind for a field.
  Task<HomeSettings> loadSettings();
  // Stores every field but modulesEnabled (removing "executionMode"), writes the settings
  // copy (its failure ignored), then reports the change. Fails with HomePreferencesError when
  // the preference write fails, before the copy and the report.
  Task<void> saveSettings(HomeSettings settings);

  Task<ExternalControlKeys> loadExternalKeys();
  // Stores both codes (removing an absent one), then reports the change.
  Task<void> saveExternalControlKeys(ExternalControlKeys keys);

  // The repaired playlist index, none when the repository gives none.
  Task<std::optional<PlaylistIndexSnapshot>> loadPlaylistIndex();
  // Hands the snapshot to the repository's savePlaylistIndex; fails with its error.
  Task<void> savePlaylistIndexSnapshot(PlaylistIndexSnapshot snapshot);
  // The home screen's save of the index: the snapshot's active id with the names the index
  // holds in its turn (the snapshot's only when no index reads); answers the names written.
  // Fails with the index file's write error.
  Task<PlaylistNames> saveActivePlaylistId(PlaylistIndexSnapshot snapshot);

 private:
  PreferenceStore& store() const;
  Task<void> markChanged();
  Task<void> restoreFromCopy(PreferenceStore& store);

  ICorvaneStorageService& _storage;
  IPlaylistIndexRepository* _playlists;
  std::shared_ptr<PreferenceStore> _store;
  SaveRecorder* _backupStatus;
};

}  // namespace corvane
