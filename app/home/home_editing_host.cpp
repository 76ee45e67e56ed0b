// The front's side of the editing part: the list, the needle and the screen as the editing
// actions see them. Every list change here keeps the index by id, asks for one redraw and
// tells the playlist state holder, in that order, as every other change of the list does.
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

  void insertCue(int place, const SimpleCue& cue, std::optional<int> needle) override {
    _s._doc.insert(place < 0 ? _s._doc.count() : place, cue);
    if (needle) _s._transport.placeNeedle(*needle);
    _s.requestRebuild();
    _s._deps.playlistBloc->add(CueAdded{cue, place});
    if (needle) _s._deps.playlistBloc->add(CurrentIndexChanged{_s._transport.needle()});
  }

  void replaceCue(int index, const SimpleCue& cue) override { _s.replaceCueAt(index, cue); }

  void removeCue(int index, std::optional<int> needle) override {
    _s._doc.remove(index);
    if (needle) _s._transport.placeNeedle(*needle);
    _s.requestRebuild();
    _s._deps.playlistBloc->add(CueRemoved{index});
    if (needle) _s._deps.playlistBloc->add(CurrentIndexChanged{_s._transport.needle()});
  }

  void moveCue(int from, int place, int droppedAt) override {
    _s._doc.move(from, place);
    _s.requestRebuild();
    _s._deps.playlistBloc->add(CuesReordered{from, droppedAt});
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
  void moveNeedleTo(int position, bool scroll, bool forcePrepare) override {
    _s.moveNeedleTo(position, scroll, forcePrepare);
  }
  void clampNeedle() override { _s.clampNeedle(); }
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
