#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/alive_token.h"
#include "base/loop.h"
#include "app/models/simple_cue.h"
#include "app/storage/loaded_playlist.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// The open cue list as a document: its cells, the index by id and the titles by id derived
// from them, the playlist it was opened under and the playlists' names, the debounced save and
// the guard that keeps automatic saves off a list that was read empty. It owns these fields;
// every change goes through the operations below, so the index always matches the list. The
// titles are those of the list as it was last opened, closed or saved (refreshTitles): a goto
// cell keeps naming its target as it was written. It does no I/O itself: the save it debounces
// is handed in. Loop thread only.
class HomeCueDocument {
 public:
  static constexpr Millis kSaveDebounceMs = 300;

  // `save` writes the list as it is when it runs; the debounce calls it, and flushSave.
  HomeCueDocument(Loop& loop, std::function<void()> save);
  ~HomeCueDocument();
  HomeCueDocument(const HomeCueDocument&) = delete;
  HomeCueDocument& operator=(const HomeCueDocument&) = delete;

  // --- what the views and the front read ---
  const std::vector<SimpleCue>& cues() const { return _cues; }
  int count() const { return static_cast<int>(_cues.size()); }
  // Where each id is in the list; of two cells with one id, the later one.
  const std::unordered_map<std::string, int>& cueIndexById() const { return _indexById; }
  // Each id's title as of the last open, close or refreshTitles; of two cells with one id, the
  // later one's.
  const std::unordered_map<std::string, std::string>& cueTitlesById() const { return _titlesById; }
  std::optional<int> indexOf(const std::string& cueId) const;
  // Whether any sound cell is to be protected until it finishes: a GO looks no further when
  // none is.
  bool hasProtectedAudio() const { return _protectedAudio > 0; }
  // Empty while no playlist is open under an id.
  const std::string& currentPlaylistId() const { return _currentPlaylistId; }
  const PlaylistNames& playlists() const { return _playlists; }
  // The last read gave an empty list and the operator has neither edited nor confirmed it.
  bool emptyReadGuard() const { return _emptyReadGuard; }
  bool savePending() const { return _saveTimer.isActive(); }

  // --- the list ---
  // The list read for `playlistId` becomes the open one. An empty read may be a damaged file
  // the storage could not recover, so it holds automatic saves off until an edit or the
  // operator's confirmation.
  // `revision`: what the storage read the list at, which a save of it is based on.
  void open(std::string playlistId, std::vector<SimpleCue> cues, PlaylistRevision revision = {});
  const PlaylistRevision& revision() const { return _revision; }
  // Nothing is open any more: no id, no cells. The guard stays as it was.
  void close();
  // One cell takes the place of another; false when `index` is outside the list.
  bool replace(int index, SimpleCue cue);
  // `place` is held within 0..count().
  void insert(int place, SimpleCue cue);
  bool remove(int index);
  // The cell at `from` ends up at `to`, counted in the list without it.
  bool move(int from, int to);
  // The titles take the list as it is now (a save writes it).
  void refreshTitles();

  // --- the playlists ---
  // The index as it was read: the playlist to open and the names of all.
  void setPlaylistIndex(std::string activeId, PlaylistNames playlists);
  void setPlaylists(PlaylistNames playlists) { _playlists = std::move(playlists); }

  // --- saves ---
  // The operator edited or accepted the list: automatic saves may write it again.
  void markEdited() { _emptyReadGuard = false; }
  // After an edit: one save kSaveDebounceMs after the last of a burst of edits.
  void scheduleSave();
  void cancelPendingSave();
  // The pending save, if any, is dropped and the save runs now.
  void flushSave();

 private:
  void rebuildIndex();
  static int protectedAudioOf(const SimpleCue& cue);

  Loop& _loop;
  std::function<void()> _save;
  std::vector<SimpleCue> _cues;
  std::unordered_map<std::string, int> _indexById;
  int _protectedAudio = 0;
  std::unordered_map<std::string, std::string> _titlesById;
  std::string _currentPlaylistId = "default";
  PlaylistNames _playlists{{"default", "Default"}};
  Timer _saveTimer;
  bool _emptyReadGuard = false;
  PlaylistRevision _revision;
  AliveFlag _alive;
};

}  // namespace corvane
