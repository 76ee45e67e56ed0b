// The open cue list and its derived maps, and the debounce of its saves.
#include "app/home/home_cue_document.h"

#include <algorithm>

namespace corvane {

// Keeps the cue list and what is derived from it in step: open, close, insert, remove and move
// change the cells first and then rebuild the index and the protected-audio count from scratch,
// while replace adjusts just the count when the id stays the same. Titles are left alone by the
// edits until refreshTitles runs. No edit here starts a save, so the caller follows it with
// scheduleSave, which restarts one shared timer, or with flushSave.
HomeCueDocument::HomeCueDocument(Loop& loop, std::function<void()> save) : _loop(loop), _save(std::move(save)) {}

HomeCueDocument::~HomeCueDocument() { _saveTimer.cancel(); }

std::optional<int> HomeCueDocument::indexOf(const std::string& cueId) const {
  const auto it = _indexById.find(cueId);
  if (it == _indexById.end()) return std::nullopt;
  return it->second;
}

void HomeCueDocument::open(std::string playlistId, std::vector<SimpleCue> cues, PlaylistRevision revision) {
  _currentPlaylistId = std::move(playlistId);
  _cues = std::move(cues);
  _revision = revision;
  rebuildIndex();
  refreshTitles();
  // Reads the member, because the parameter was moved from above.
  _emptyReadGuard = _cues.empty();
}

void HomeCueDocument::close() {
  _currentPlaylistId.clear();
  _cues.clear();
  rebuildIndex();
  refreshTitles();
}

bool HomeCueDocument::replace(int index, SimpleCue cue) {
  if (index < 0 || index >= count()) return false;
  SimpleCue& slot = _cues[static_cast<std::size_t>(index)];
  const bool sameId = slot.id() == cue.id();
  // Must run before the slot is overwritten, since it subtracts what the old cell counted for: a
  // protected audio cell (1) replaced by an unprotected one (0) adds -1. A changed id recounts
  // everything below, so nothing is counted twice.
  _protectedAudio += protectedAudioOf(cue) - protectedAudioOf(slot);
  slot = std::move(cue);
  // The old id may still name an earlier cell, and the new one a later cell.
  if (!sameId) rebuildIndex();
  return true;
}

void HomeCueDocument::insert(int place, SimpleCue cue) {
  // In a list of 4, place -1 becomes 0 and place 9 becomes 4, which appends.
  place = std::clamp(place, 0, count());
  _cues.insert(_cues.begin() + place, std::move(cue));
  rebuildIndex();
}

bool HomeCueDocument::remove(int index) {
  if (index < 0 || index >= count()) return false;
  _cues.erase(_cues.begin() + index);
  rebuildIndex();
  return true;
}

bool HomeCueDocument::move(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count()) return false;
  SimpleCue moved = std::move(_cues[static_cast<std::size_t>(from)]);
  _cues.erase(_cues.begin() + from);
  // With A B C D, moving 0 to 2 leaves B C D and then gives B C A D. The largest `to`, count() - 1
  // before the erase, is the end of the shortened list, so it is still a valid position.
  _cues.insert(_cues.begin() + to, std::move(moved));
  rebuildIndex();
  return true;
}

void HomeCueDocument::setPlaylistIndex(std::string activeId, PlaylistNames playlists) {
  _currentPlaylistId = std::move(activeId);
  _playlists = std::move(playlists);
}

void HomeCueDocument::scheduleSave() {
  // Every caller has just edited the list: the operator's list is what must be kept now.
  _emptyReadGuard = false;
  // Restarts the wait: edits at 0 and 200 ms give one save at 500 ms.
  _saveTimer.cancel();
  _saveTimer = _loop.after(kSaveDebounceMs, [this, alive = _alive.token()] {
    if (!alive) return;
    // Cleared before the save runs, so savePending() is already false inside it and a save
    // scheduled from there keeps its new timer.
    _saveTimer = {};
    _save();
  });
}

void HomeCueDocument::cancelPendingSave() {
  _saveTimer.cancel();
  _saveTimer = {};
}

void HomeCueDocument::flushSave() {
  cancelPendingSave();
  // Runs even when nothing was pending, and leaves the empty-read guard as it is.
  _save();
}

int HomeCueDocument::protectedAudioOf(const SimpleCue& cue) {
  return cue.type() == CueType::audio && cue.protectUntilFinished() ? 1 : 0;
}

void HomeCueDocument::rebuildIndex() {
  _indexById.clear();
  _indexById.reserve(_cues.size());
  _protectedAudio = 0;
  // A later cell with the same id wins.
  for (int i = 0; i < count(); ++i) {
    const SimpleCue& cue = _cues[static_cast<std::size_t>(i)];
    _indexById[cue.id()] = i;
    // Counts cells, not ids: two protected cells sharing an id add 2, though the index holds one
    // entry.
    _protectedAudio += protectedAudioOf(cue);
  }
}

void HomeCueDocument::refreshTitles() {
  std::unordered_map<std::string, std::string> titles;
  titles.reserve(_cues.size());
  for (const auto& cue : _cues) titles[cue.id()] = cue.title();
  _titlesById = std::move(titles);
}

}  // namespace corvane
