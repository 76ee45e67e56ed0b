// The front's side of the editing part: the list, the needle and the screen as the editing
// actions see them. Every list change here keeps the index by id, asks for one redraw and
// tells the playlist state holder, in that order, as every other change of the list does; and
// it keeps the needle on the cell that stands by, so that what the list frames, what the docked
// player shows and what GO runs stay one cell through every edit.
#include <algorithm>

#include "app/home/corvane_home_page_state.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"

namespace corvane {

class CorvaneHomePageState::EditingHost final : public HomeEditing::Host {
 public:
  explicit EditingHost(CorvaneHomePageState& front) : _s(front) {}

  bool mounted() const override { return _s._mounted; }
  AliveToken lifetime() const override { return _s._alive.token(); }
  std::unique_ptr<AppLocalizations> texts() const override { return _s.texts(); }
  void notice(const NoticeText& message, NoticeFlags flags) override { _s.showNotice(message, flags); }
  void log(LogLevel level, std::string_view tag, std::string_view message) override {
    switch (level) {
      case LogLevel::info:
        _s.logI(tag, message);
        return;
      case LogLevel::warn:
        _s.logW(tag, message);
        return;
      case LogLevel::error:
        _s.logE(tag, message);
        return;
    }
  }

  const std::vector<SimpleCue>& cues() const override { return _s._doc.cues(); }
  std::optional<int> indexOfCue(const std::string& cueId) const override { return _s.indexOfCue(cueId); }

  void insertCue(int place, const SimpleCue& cue) override {
    const int count = _s._doc.count();
    const int at = place < 0 ? count : std::clamp(place, 0, count);
    const int needle = _s._transport.needle();
    // A cell that goes in above the one standing by moves the needle down with it.
    const bool follows = needle - 1 < count && needle - 1 >= at;
    _s._doc.insert(at, cue);
    if (follows) _s._transport.placeNeedle(needle + 1);
    _s.requestRebuild();
    _s._deps.playlistBloc->add(CueAdded{cue, place});
    if (follows) _s._deps.playlistBloc->add(CurrentIndexChanged{needle + 1});
  }

  void replaceCue(int index, const SimpleCue& cue) override { _s.replaceCueAt(index, cue); }

  void removeCue(int index) override {
    const int needle = _s._transport.needle();
    if (!_s._doc.remove(index)) return;
    _s.requestRebuild();
    _s._deps.playlistBloc->add(CueRemoved{index});
    if (index < needle - 1) {
      _s._transport.placeNeedle(needle - 1);
      _s._deps.playlistBloc->add(CurrentIndexChanged{needle - 1});
    } else if (index == needle - 1) {
      // Its number now names the next cell, or none past the end.
      _s.standBy(needle, false, true);
    }
  }

  void moveCue(int from, int place, int droppedAt) override {
    const int count = _s._doc.count();
    const int standing = _s._transport.needle() - 1;
    if (!_s._doc.move(from, place)) return;
    _s.requestRebuild();
    _s._deps.playlistBloc->add(CuesReordered{from, droppedAt});
    if (standing < 0 || standing >= count) return;
    // The needle goes with its cell: the cell dragged, or one the drag went past.
    int now = standing;
    if (standing == from) {
      now = place;
    } else {
      if (standing > from) --now;
      if (now >= place) ++now;
    }
    if (now == standing) return;
    _s._transport.placeNeedle(now + 1);
    _s._deps.playlistBloc->add(CurrentIndexChanged{now + 1});
  }

  void markEditedByOperator() override { _s._doc.markEdited(); }
  Task<bool> savePlaylist() override { return _s.savePlaylist(); }
  void scheduleSave() override { _s.scheduleSave(); }

  std::function<Task<std::string>()> currentPlaylistDirectory() const override {
    return
        [repository = _s._deps.playlists, id = _s._doc.currentPlaylistId()] { return repository->playlistDirectory(id); };
  }
  Task<std::string> resolveAudioPath(std::string path) override {
    return _s._deps.playlists->resolveAudioPath(std::move(path));
  }
  std::optional<std::string> nextPlaylistName() const override {
    if (!_s._deps.navigation) return std::nullopt;
    const auto next = _s._deps.navigation->nextPlaylistId(_s._doc.currentPlaylistId());
    if (!next) return std::nullopt;
    if (const std::string* name = _s._doc.playlists().find(*next)) return *name;
    return _s.texts()->nextHome();
  }

  int needle() const override { return _s._transport.needle(); }
  void standBy(int position, bool scroll, bool forcePrepare) override { _s.standBy(position, scroll, forcePrepare); }
  void scrollToNeedle() override { _s.scrollToNeedle(); }

  bool ensureShowRunnable(int additionalCues) override { return _s.ensureShowRunnable(additionalCues); }
  bool controllerPanelEnabled() const override { return _s._f.ostrandPanelEnabled; }
  double showVolume() const override { return _s._f.settings.volShow; }
  double speechVolume() const override { return _s._f.settings.volSpeech; }
  IAudioEngine& audio() override { return _s._audio; }
  ShowGuardianService& guardian() override { return _s._guardian; }

 private:
  CorvaneHomePageState& _s;
};

std::unique_ptr<HomeEditing::Host> CorvaneHomePageState::makeEditingHost(CorvaneHomePageState& front) {
  return std::make_unique<EditingHost>(front);
}

}  // namespace corvane
