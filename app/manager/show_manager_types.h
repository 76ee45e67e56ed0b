#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/act_block.h"
#include "app/library/bundles/bundle_vision.h"
#include "app/library/library_files.h"
#include "app/models/show.h"
#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"
#include "base/task.h"

namespace corvane {

class ActManagerService;
class CorvaneStorageService;
class Loop;
class ShowManagerService;
class UrlLauncher;

// What the home screen hands the show manager when it opens it.
struct ShowManagerScreenConfig {
  // Playlist id -> name as the home screen knows them; the screen works on its own copy.
  PlaylistNames playlists;
  std::string currentPlaylistId;
  // The folder with one folder per playlist (and, for old data, "<id>.json" flat files).
  std::string playlistsDir;
};

// The services the screen works through; all of them outlive the screen.
struct ShowManagerScreenDeps {
  Loop* loop = nullptr;
  CorvaneStorageService* storage = nullptr;
  ShowManagerService* shows = nullptr;
  ActManagerService* acts = nullptr;
  // The file-system seam of the screen's own ShowDataSafetyService (default: the machine's).
  LibraryIo io;
  // Opens the folder that holds a saved export; may be null (the notice then offers no button).
  std::shared_ptr<UrlLauncher> urls;
  // Where the private work folders of exports and imports are made; "" means the system's
  // temporary folder.
  std::filesystem::path temporaryRoot;
  // The home screen's preflight check of a whole show; completes when its dialog closed.
  std::function<Task<void>(std::string showName, std::vector<SimpleCue> cues)> onRunPreflight;
  // The language of the screen's texts ("" : the saved interface language).
  std::string localeTag;
  // The pose library that playlist bundles carry and restore; unset: none (bundles go without
  // their "vision/" part).
  std::function<BundleVision()> bundleVision;
};

// What the page hands back when it closes.
struct ShowManagerResult {
  PlaylistNames playlists;
  std::string activePlaylistId;
  std::optional<std::string> activeShowId;
  friend bool operator==(const ShowManagerResult&, const ShowManagerResult&) = default;
};

// A snack bar. An export that was saved carries the saved file, so the notice can offer to
// open its folder and to copy its path.
struct ShowManagerNotice {
  std::uint64_t id = 0;
  std::string text;
  bool isError = false;
  std::optional<std::string> savedFile;
  friend bool operator==(const ShowManagerNotice&, const ShowManagerNotice&) = default;
};

// Everything the page draws, as one immutable snapshot.
struct ShowManagerView {
  std::vector<Show> shows;
  std::string activeShowId;
  PlaylistNames playlists;
  std::string currentActiveId;
  // Playlist id -> acts, for the playlists whose cues the screen has read.
  std::map<std::string, std::vector<ActBlock>> acts;
  bool busy = false;
  std::string busyText;
  double busyProgress = 0;
  std::optional<ShowManagerNotice> notice;
  bool closed = false;
  // Bumped by every redraw request, so that a redraw is published even when the fields above
  // compare equal (a show service change the snapshot cannot see, for instance).
  std::uint64_t revision = 0;
  friend bool operator==(const ShowManagerView&, const ShowManagerView&) = default;
};

// One entry of a picker dialog (a show or a playlist).
struct ShowManagerChoice {
  std::string id;
  std::string title;
  std::string subtitle;
};

enum class ConfirmStyle { plain, accent, destructive };

// The dialogs of the screen. The page implements them with modal dialogs opened with open()
// and completion callbacks; every one completes with "nothing" when it is dismissed or the
// page goes away. Loop thread only.
class ShowManagerPrompts {
 public:
  virtual ~ShowManagerPrompts() = default;

  struct NameRequest {
    std::string title;
    std::string label;
    std::string hint;
    std::string initial;
    std::string confirmText;
    bool capitaliseWords = false;
  };
  // The text with white space removed at both ends, or none.
  virtual Task<std::optional<std::string>> askName(NameRequest request) = 0;
  virtual Task<bool> confirm(std::string title, std::string text, std::string confirmText, ConfirmStyle style) = 0;
  // A 0-based position among `count` numbered entries.
  virtual Task<std::optional<int>> pickPosition(std::string title, int count) = 0;
  // The id of the picked entry.
  virtual Task<std::optional<std::string>> pickChoice(std::string title, std::vector<ShowManagerChoice> choices) = 0;
  // A file to import (.zip, .txt, .json, .pleck).
  virtual Task<std::optional<std::string>> pickImportFile() = 0;
  // The MP3 files of a repertoire import; empty when cancelled.
  virtual Task<std::vector<std::string>> pickAudioFiles() = 0;
  // Where to save an export, proposed under `suggestedName`; none when cancelled.
  virtual Task<std::optional<std::string>> pickSaveLocation(std::string suggestedName) = 0;
  // The index of the trash entry to restore.
  virtual Task<std::optional<int>> pickTrashEntry(std::vector<ShowManagerChoice> entries) = 0;
  // Report dialogs; complete when closed.
  virtual Task<void> showReport(std::string title, std::vector<std::string> lines) = 0;
  struct InfoRow {
    std::string icon;
    std::string label;
    std::string value;
  };
  virtual Task<void> showInfo(std::string title, std::vector<InfoRow> rows) = 0;
};

}  // namespace corvane
