#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/one_shot.h"
#include "app/home/cue_list_actions.h"
#include "app/home/home_collaborators.h"
#include "app/home/home_list_view.h"
#include "app/state/i_playlist_repository.h"
#include "tests/support/null_audio_engine.h"

namespace corvane {

// An engine whose players start, pause and end as the test says, emitting the events a real
// one would; every transport call is written to one ordered list with the loop time.
class HomeFakeEngine final : public testing::NullAudioEngine {
 public:
  explicit HomeFakeEngine(Loop& loop) : NullAudioEngine(loop), _loop(loop) {}

  // "preload:<id>", "play:<id>", "stop:<id>:<fade>", "fadeOutAll:<fade>", "panicStopAll",
  // "pause:<id>", "togglePause:<id>", "finishLoop:<id>", "master:<v>", "noteTarget:<v>".
  std::vector<std::string> calls;
  std::vector<Millis> callTimes;
  std::map<std::string, Micros> durations;  // what cachedDuration answers
  std::map<std::string, Micros> positions;  // what knownPosition answers
  std::set<std::string> failingPreloads;
  // Every preload takes this long (a file on a slow disk).
  Millis preloadDelayMs = 0;
  std::set<std::string> playing;
  std::set<std::string> paused;
  // Durations learnt only once the cue plays (a long file whose header says nothing).
  bool durationsOnlyWhilePlaying = false;
  int syncStartMasterCount = 0;
  // The output's trouble the engine reports to a screen that comes late.
  std::optional<AudioOutputEvent> outputTrouble;
  // The output changes now: the trouble is kept and the screen is told.
  void tellOutput(const AudioOutputEvent& event) {
    outputTrouble = event.kind == AudioOutputEvent::Kind::back ? std::nullopt : std::optional<AudioOutputEvent>(event);
    _outputListeners.notify(event);
  }

  bool called(const std::string& call) const;
  std::size_t count(const std::string& prefix) const;
  std::optional<Millis> timeOf(const std::string& call) const;
  // The player of a cue reaches its end.
  void complete(const std::string& cueId);

  Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) override;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override;
  Task<void> stop(std::string cueId, double fadeSeconds) override;
  Task<void> fadeOutAll(double fadeSeconds) override;
  Task<void> panicStopAll() override;
  Task<void> pause(std::string cueId) override;
  Task<void> togglePause(std::string cueId) override;
  // Records "unload:<id>" and forgets the preload.
  Task<void> forceUnload(std::string cueId) override;
  Task<EngineResult<bool>> finishLoop(std::string cueId) override;
  Task<void> setMasterVolume(double volume) override;
  void syncStartMaster() override { ++syncStartMasterCount; }
  void noteMasterVolumeTarget(double target) override;
  bool isPlaying(const std::string& cueId) const override { return playing.contains(cueId); }
  std::optional<AudioOutputEvent> outputProblem() const override { return outputTrouble; }
  Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)> fn) override {
    return _outputListeners.add(std::move(fn));
  }
  bool isPreloaded(const std::string& cueId) const override { return _preloaded.contains(cueId); }
  std::optional<Micros> cachedDuration(const std::string& cueId) const override;
  std::optional<Micros> knownPosition(const std::string& cueId) const override;
  Task<std::vector<std::string>> playingCueIds() override;

 private:
  void record(std::string call);
  void publish(EngineEventType type, const std::string& id);

  Loop& _loop;
  std::set<std::string> _preloaded;
  Listeners<AudioOutputEvent> _outputListeners;
};

// A dispatcher that answers each cue with the result the test gives it (completed when none),
// optionally after running a step of its own, and records every dispatch with the loop time.
class FakeCueDispatcher final : public ICueDispatcher {
 public:
  struct Dispatched {
    std::string cueId;
    int index;
    Millis at;
    double fadeIn;
  };
  using Script = std::function<Task<CueActionResult>(SimpleCue, int, CueExecutionHost&)>;

  explicit FakeCueDispatcher(Loop& loop) : _loop(loop) {}
  ~FakeCueDispatcher() override;

  std::map<std::string, CueActionResult> results;
  std::map<std::string, Script> scripts;
  // Dispatches of these cues wait for release().
  std::set<std::string> held;
  bool throwOnDispatch = false;
  std::vector<Dispatched> dispatched;
  int stopAllModulesCount = 0;

  std::vector<std::string> ids() const;
  std::size_t count(const std::string& cueId) const;
  void releaseAll();

  Task<CueActionResult> dispatch(SimpleCue cue, int index, CueExecutionHost& host) override;
  Task<void> stopAllModules(CueExecutionHost& host) override;

 private:
  Loop& _loop;
  std::deque<OneShot<bool>> _holds;
};

// A show whose playlists follow each other in the order given.
class FakeShowNavigation final : public IHomeShowNavigation {
 public:
  std::vector<std::string> order;
  std::map<std::string, SimpleCue> firstCues;
  bool throwOnNext = false;
  std::vector<std::string> firstCueAsks;

  std::optional<std::string> nextPlaylistId(const std::string& currentId) const override;
  Task<std::optional<SimpleCue>> firstCueOfNextPlaylist(std::string currentId) override;
};

// Playlists in memory; loads and saves are recorded and can be made to fail or wait.
class FakePlaylistRepository final : public IPlaylistRepository {
 public:
  explicit FakePlaylistRepository(Loop& loop) : _loop(loop) {}
  ~FakePlaylistRepository() override;

  std::map<std::string, std::vector<SimpleCue>> playlists;
  std::set<std::string> unreadable;
  bool failSaves = false;
  bool holdLoads = false;
  std::vector<std::pair<std::string, Millis>> saves;  // playlist id, loop time
  std::vector<std::string> loads;
  // Where playlistDirectory puts each playlist's folder.
  std::string directoryRoot = "/playlists";
  void releaseLoads();
  void releaseNewestLoad();

  Task<std::optional<PlaylistIndex>> loadPlaylistIndex() override;
  Task<void> savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) override;
  Task<std::optional<std::vector<SimpleCue>>> loadPlaylist(std::string id) override;
  Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues) override;
  // A test moves a playlist's revision on as another writer's change would: a save of a list
  // read before is then refused, as the storage refuses it.
  std::map<std::string, PlaylistRevision> revisions;
  std::set<std::string> savedEmpty;
  bool failKeeps = false;
  std::vector<std::pair<std::string, std::vector<SimpleCue>>> kept;  // playlist id, refused list
  Task<std::optional<LoadedPlaylist>> openPlaylist(std::string id) override;
  Task<void> saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues, PlaylistRevision basedOn) override;
  Task<std::string> keepRefusedList(std::string id, std::vector<SimpleCue> cues) override;
  Task<std::string> playlistDirectory(std::string id) override;
  Task<std::string> playlistsDirectory() override;
  Task<std::string> resolveAudioPath(std::string path) override;

 private:
  Loop& _loop;
  std::deque<OneShot<bool>> _heldLoads;
};

class FakeRosterStore final : public IModuleRosterStore {
 public:
  ModuleRoster roster;
  std::vector<std::string> updates;  // "<control>:<type>:<index>:<previous|->"
  ModuleRoster activeRoster() const override { return roster; }
  void updateModuleRoster(int controlId, int typeCode, int moduleIndex, std::optional<int> previous) override;
};

class FakeLearnMode final : public IHomeLearnMode {
 public:
  bool listening = false;
  std::vector<std::string> learned;
  bool isListening() const override { return listening; }
  void reportLearnedKey(const std::string& key) override { learned.push_back(key); }
};

// Cue view actions that go nowhere, for views shown only to be looked at or timed.
struct IgnoredCueListActions final : CueListActions {
  void onCueTap(int) override {}
  void onCueMenuSelected(int, const std::string&) override {}
  void onReorder(int, int) override {}
  void onEditActDivider(int) override {}
  void onRemoveActDivider(int) override {}
  void onPanelTap(int) override {}
  void onPanelPauseResume(int) override {}
  void onPanelStop(int) override {}
};

// A list of rows of one height, all built, scrolled where the controller asks.
class FakeListView final : public HomeListView {
 public:
  double rowHeight = 50;
  double viewport = 500;
  int rows = 0;
  double offset = 0;
  std::optional<std::pair<int, int>> builtRange;  // first, last built index; none: all built
  std::vector<std::string> moves;                 // "jump:<offset>", "animate:<offset>:<ms>"

  bool hasScrollPosition() const override { return true; }
  double viewportHeight() const override { return viewport; }
  double scrollOffset() const override { return offset; }
  double minScrollExtent() const override { return 0; }
  double maxScrollExtent() const override;
  std::optional<RowGeometry> rowGeometry(int index) const override;
  std::optional<int> firstBuiltRow() const override;
  void jumpTo(double to) override;
  void animateTo(double to, Millis duration, ScrollCurve curve) override;
  void afterNextFrame(std::function<void()> fn) override { frames.push_back(std::move(fn)); }

  std::vector<std::function<void()>> frames;
};

}  // namespace corvane
