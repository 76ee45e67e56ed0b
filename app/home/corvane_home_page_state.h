#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio/engine_event.h"
#include "base/alive_token.h"
#include "base/async_mutex.h"
#include "base/loop.h"
#include "app/foundation/ring_logger.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "app/shell/wakelock_controller.h"
#include "app/execution/cue_action_result.h"
#include "app/execution/cue_execution_host.h"
#include "app/execution/physical_cue_status_tracker.h"
#include "app/home/cue_list_actions.h"
#include "app/home/home_collaborators.h"
#include "app/home/home_cue_document.h"
#include "app/home/home_dialogs.h"
#include "app/home/home_editing.h"
#include "app/home/home_list_view.h"
#include "app/home/home_notices.h"
#include "app/home/home_page_fields.h"
#include "app/home/home_timers.h"
#include "app/home/home_transport.h"
#include "app/home/home_types.h"
#include "app/state/home_cubit.h"
#include "app/vision/api/vision_live_control.h"
#include "platform/api/audio_player.h"

namespace corvane {

class AppLocalizations;
class AudioForegroundService;
class AudioPlayerBloc;
class EventLogger;
class IPlaylistRepository;
class PlaylistBloc;
struct ExternalControlKeys;
struct PlaylistIndexSnapshot;

// What the start-up sequence and the settings read and write, each handed in by the
// composition root (or a test). An empty operation does nothing and answers its default,
// except where said.
struct HomeStartupServices {
  // Empty: the stored settings are the defaults.
  std::function<Task<HomeSettings>()> loadSettings;
  // The controller-panel switch of "setting_ostrand_panel_enabled"; empty: off.
  std::function<Task<bool>()> loadOstrandPanelSwitch;
  // Throws when the write fails. Empty: settings are not written.
  std::function<Task<void>(HomeSettings)> saveSettings;
  // Tunes the engine and the guardian to the machine and answers what it chose, as the line
  // the home screen logs ("Tier: ..."); its failure is logged, never fatal.
  std::function<Task<std::string>()> adaptivePerformance;
  // Loads the button and MIDI mappings.
  std::function<Task<void>()> loadInputMappings;
  // Empty: the playlist repository's index.
  std::function<Task<std::optional<PlaylistIndexSnapshot>>()> loadPlaylistIndex;
  std::function<Task<ExternalControlKeys>()> loadExternalKeys;
  std::function<Task<void>()> migrateLegacyControls;
  // Loads the shows of the index and completes when the show state holder has them.
  std::function<Task<void>(PlaylistNames playlists, std::string activeId)> loadShows;
  // After a successful sequence, once per success: MIDI input, sound output.
  std::function<void()> afterStartup;
  // The first-run guidance; empty: done and seen.
  std::function<Task<bool>()> onboardingCompleted;
  std::function<Task<bool>()> coachMarksSeen;
};

// The values the settings sheet edits, captured when it opens so a discard can put them back:
// the home settings with the two switches kept beside them.
struct HomeSheetSettings {
  HomeSettings settings{.minGoInterval = 0.4};
  bool gridMode = false;
  bool ostrandPanelEnabled = false;
  bool operator==(const HomeSheetSettings&) const = default;
};

// The application's lifecycle as the platform reports it.
enum class HomeLifecycle { resumed, inactive, hidden, paused, detached };

// What the home screen's state object is built over. The references must outlive it.
struct HomeDependencies {
  Loop* loop = nullptr;
  IAudioEngine* audio = nullptr;
  ShowGuardianService* guardian = nullptr;
  std::shared_ptr<PlaylistBloc> playlistBloc;
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;
  // Reads and writes the cue lists of playlists.
  std::shared_ptr<IPlaylistRepository> playlists;
  // Writes the playlist index (the home preferences' savePlaylistIndexSnapshot); throws on
  // failure.
  std::function<Task<void>(PlaylistIndexSnapshot)> savePlaylistIndex;
  std::shared_ptr<IHomeShowNavigation> navigation;
  IOstrandClient* ostrand = nullptr;
  ISoundMirrorHost* soundMirror = nullptr;
  ILampService* lamp = nullptr;
  // Null: the real dispatcher of the "prod" flavour.
  std::unique_ptr<ICueDispatcher> dispatcher;
  // Null: no show library (module targets are never migrated).
  std::shared_ptr<IModuleRosterStore> roster;
  IHomeLearnMode* learnMode = nullptr;
  // Null: the process-wide event log.
  EventLogger* eventLog = nullptr;
  // Null: AppLocalizations::current() at each notice.
  std::function<std::unique_ptr<AppLocalizations>()> texts;
  // Null: the process-wide keep-alive service.
  AudioForegroundService* foreground = nullptr;
  // Empty: the process-wide keep-awake.
  WakelockController::Toggle wakelockToggle;
  // The vision heat governor's audio flag and the pose sounds; empty while vision is absent.
  std::function<void(bool)> setVisionAudioActive;
  std::function<void()> stopPoseSounds;
  // Live gesture control; null: a build without it (nothing starts).
  std::shared_ptr<VisionLiveControl> vision;
  // Whether the camera may be used, having told the operator why not; empty: granted (a
  // desktop camera needs no runtime permission).
  std::function<Task<bool>()> ensureCameraPermission;
  // Opens the vision setup sheet; empty while there is none.
  std::function<void()> openVisionSetupSheet;
  // The vision state holder follows live control: true when it started, false when it stopped.
  std::function<void(bool live)> visionLiveModeChanged;
  // Usage analytics of every cell GO runs (off in this build).
  std::function<void(const std::string& cueKind)> cueTriggered;
  // The stage-development build switch: module cells get the continuity steps.
  bool stageDevEnabled = false;
  HomeStartupServices startup;
};

// The home screen's state object: the open playlist and its needle, the settings, and every
// timer of the running show. It runs GO and STOP with their delays, countdowns, flashes,
// instant chains, cascades, auto-next, pause cells, loop exits, master fades and page turns,
// and it is the host every cue handler works on.
//
// It is a front over five parts that each own their fields: the transport (needle, GO/STOP
// guards), the notices, the cue-list document, the timers and the editing actions; what
// belongs to no part stays in one HomePageFields value. Its own behaviour is split by area into
// files of its own (home_go*.cpp, home_delays.cpp, home_progress.cpp, home_stop.cpp, ...). It
// never touches a widget: views read the part they show (transport(), notices(), document(),
// timers(), fields()), listen for rebuilds and call back. Everything it schedules captures the STOP epoch of the home state holder and
// does nothing once a STOP has moved it on; every continuation first checks that the object
// is still alive. Loop thread only.
class CorvaneHomePageState final : public CueExecutionHost, public CueListActions {
 public:
  static constexpr Millis kFlashMs = HomeNotices::kFlashMs;
  static constexpr Millis kBannerHideMs = HomeNotices::kBannerHideMs;
  static constexpr Millis kNeedleAdvanceMs = 150;
  static constexpr Millis kTriggerNextCascadeMs = 50;
  static constexpr Millis kAutoNextMs = HomeTimers::kAutoNextMs;
  static constexpr Millis kProgressTickMs = HomeTimers::kProgressTickMs;
  static constexpr Millis kProgressClearMs = HomeTimers::kProgressClearMs;
  static constexpr Millis kEngineRebuildMs = HomeTimers::kEngineRebuildMs;
  static constexpr Millis kSaveDebounceMs = HomeCueDocument::kSaveDebounceMs;
  static constexpr Millis kNavigationSettleMs = 16;
  static constexpr std::int64_t kImmediateDelayMs = 20;
  static constexpr Millis kFallbackProgressMs = 180'000;
  static constexpr Millis kStartupStepLimitMs = 30'000;
  static constexpr Millis kCloseFlushLimitMs = 2'000;
  static constexpr Millis kCoachMarksDelayMs = 600;

  explicit CorvaneHomePageState(HomeDependencies deps);
  ~CorvaneHomePageState() override;
  CorvaneHomePageState(const CorvaneHomePageState&) = delete;
  CorvaneHomePageState& operator=(const CorvaneHomePageState&) = delete;

  // --- what the views read ---
  const HomePageFields& fields() const { return _f; }
  const HomeState& homeState() const { return _transport.state(); }
  std::int64_t delayEpoch() const { return _transport.delayEpoch(); }
  // The needle, the docked cell, the STOP record and the pause cells.
  const HomeTransport& transport() const { return _transport; }
  const CorvaneRingLogger& ringLogger() const { return _notices.log(); }
  // The banner, the command flash and the sound output's notice.
  const HomeNotices& notices() const { return _notices; }
  // The open cue list, its playlist and the playlists' names.
  const HomeCueDocument& document() const { return _doc; }
  // The keyed timers, the countdowns and the progress bars.
  const HomeTimers& timers() const { return _timers; }
  PhysicalCueStatusTracker& physicalStatusTracker() { return _physicalStatus; }
  // The rebuilds (the views redraw from the fields), and how many there were. The changes of
  // one loop turn make one rebuild, posted to run after that turn.
  Subscription listen(std::function<void()> onRebuild) { return _rebuilds.add(std::move(onRebuild)); }
  std::uint64_t rebuildCount() const { return _rebuildCount; }
  void setListView(HomeListView* view) { _view = view; }

  // --- start-up and settings (the start-up sequence calls these) ---
  void applySettings(const HomeSettings& settings);
  void setGridMode(bool on);
  void markDataLoaded() { _f.dataLoaded = true; }
  // After this nothing is shown and every hook does nothing; timers already armed find it.
  void markUnmounted() { _mounted = false; }

  // --- set-up and lifecycle (home_lifecycle.cpp) ---
  // When the screen is first shown: wires the state holders and starts the start-up sequence.
  void setUp();
  // Portrait leaves the stage presentation.
  void onOrientationChanged(bool landscape);
  // The body's presentation toggle.
  void togglePresentationMode() {
    _f.presentationMode = !_f.presentationMode;
    requestRebuild();
  }

  // --- start-up sequence (home_startup_steps.cpp) ---
  // Runs the ten steps; completes when the sequence is over, successful or not. Does nothing
  // while one runs or after one succeeded; a retry resumes at the step that failed.
  Task<void> initializeSystemsAndLoadData();
  // Runs one step under its time limit. A step that succeeded earlier answers its stored
  // result at once; one still running from an earlier attempt is waited for again.
  Task<std::any> runStartupStep(std::string name, std::function<Task<std::any>()> operation);

  // --- settings (home_settings_io.cpp) ---
  // The stored settings and the controller-panel switch.
  Task<std::pair<HomeSettings, bool>> readSettings();
  // Writes the settings once the start-up has succeeded; true when written. A failed write
  // is logged and shown, never thrown.
  Task<bool> saveSettings();
  void toggleScreenLock();
  void applyProximitySettings();
  // The settings sheet: what it opens with, each live change it makes (the screen follows at
  // once), its discard (back to what it opened with) and its save.
  HomeSheetSettings sheetSettings() const;
  void applySheetChange(const HomeSheetSettings& values);
  void discardSheetChanges(const HomeSheetSettings& captured);
  Task<bool> saveFromSheet();

  // --- lifecycle (home_lifecycle.cpp) ---
  void onLifecycleChanged(HomeLifecycle state);
  void onMemoryPressure();
  // The window is closing: completes the pending playlist save and the settings save, each
  // within kCloseFlushLimitMs, then stops every sound. After it nothing is shown.
  Task<void> closeAndFlush();
  // Whether the list may be edited (cells added): a playlist is open under an id.
  bool acceptsCueEdits() const;
  // The operator accepts a list that was read empty: automatic saves may write it again.
  void confirmEmptyPlaylist();

  // --- GO (home_go.cpp, home_go_step.cpp) ---
  void handleGoButtonDown();
  void handleGoButtonUp() {}
  // True when a GO was carried out.
  Task<bool> go();
  Task<bool> executeGoLogic(bool fromOperator = true);
  Task<bool> goStep();
  Task<bool> runInstantChain(int index);
  void fireCueRange(int start, int end, bool executeFirstNow = false, std::optional<double> fadeInOverride = {});
  bool isGoBlockedByProtectedCue();
  bool ensureShowRunnable(int additionalCues = 0);
  void handlePanelTap(int index);

  // --- running one cell (home_execute.cpp) ---
  Task<std::optional<CueActionResult>> executeCue(int index, ExecuteCueOptions options = {});
  Task<std::optional<CueActionResult>> dispatchCue(int index, std::optional<double> fadeInOverride = {});
  Task<void> executeVisionCue(CueDeferredAction action, SimpleCue cue);

  // --- delayed starts (home_delays.cpp) ---
  void scheduleDelayedStart(const std::string& cueId, std::int64_t delayMs, ExecuteWithDelayOptions options = {});
  std::shared_ptr<CountdownNotifier> countdownNotifierFor(const std::string& cueId);
  bool hasPendingDelayTimers(const std::string& cueId) const;
  void cancelDelayGroup(const std::string& groupKey, const std::string& cueId);
  void cancelAllDelayTimers();

  // --- progress, engine events and auto-next (home_progress.cpp, home_engine_events.cpp) ---
  std::shared_ptr<ProgressNotifier> progressOf(const std::string& cueId) const;
  void onEngineEvent(const EngineEvent& event);
  // The sound output went, never opened, or came back (home_audio_output.cpp).
  void onAudioOutputEvent(const AudioOutputEvent& event);
  void onCueCompleted(const std::string& cueId, std::optional<std::int64_t> playbackId = {});
  void scheduleAutoNext(const std::string& cueId);

  // --- STOP (home_stop.cpp) ---
  Task<void> stopAllUsingGlobalFade();
  Task<void> stopAllUsingGlobalFade(double fadeSeconds);
  Task<void> stopAll(bool panic, double fadeSeconds);
  Task<void> stopModules();
  void stopPanelAudio(int index);

  // --- pause cells and loop exits (home_pause.cpp) ---
  Task<void> toggleCuePause(std::string cueId);
  void togglePanelAudio(int index);

  // --- needle (home_needle.cpp) ---
  void moveNeedleTo(int position, bool scroll, bool forcePrepare = false);
  void moveNeedleToCue(int index);
  // An edit of the list puts the cell at `position` on standby: the needle moves there (on to
  // the next cell GO can run, as every move does) and, with `forcePrepare`, the cell is
  // prepared even when the needle already stood at that number. The docked player takes the
  // cell too, unless the one it shows is sounding: the operator keeps its controls.
  void standBy(int position, bool scroll, bool forcePrepare = true);
  void clampNeedle();
  void scrollToNeedle(bool snap = false);
  // The list's scroll listener records where the operator left it.
  void recordListScroll(double offset);
  std::optional<SimpleCue> findCueById(const std::string& cueId);
  void goBack();
  int indexOfDockedCue() const;

  // --- show navigation and playlists (home_navigation.cpp, home_playlist.cpp) ---
  bool hasNextPlaylist() const;
  Task<bool> showNavigateNext();
  Task<bool> switchPlaylist(std::string playlistId, std::optional<PlaylistNames> playlists = {},
                            bool saveCurrent = true);
  // `revision`: what the list was read at (LoadedPlaylist), which its saves are based on.
  Task<void> applyLoadedPlaylist(std::string playlistId, std::vector<SimpleCue> cues, PlaylistRevision revision = {});
  Task<std::optional<LoadedPlaylist>> loadPlaylistCues(std::string playlistId);
  // True when the open list is safe: written, or refused because the show library changed
  // the playlist since it was read, kept aside as a file of its own and the playlist read
  // again (the operator is told where the list was kept). False when it is only in memory.
  Task<bool> savePlaylist();
  void scheduleSave();
  Task<bool> savePlaylistIndex(std::string activeId, PlaylistNames playlists);

  // --- volume (home_volume.cpp) ---
  void applyMaster();
  void setMasterVolume(double volume);
  void toggleMute();

  // --- module identities (home_modules.cpp) ---
  void handleOstrandChanged();
  void syncModuleIdentities();
  void applyModuleTargetMigration(const std::map<int, int>& moves);
  bool isOstrandHubConnected() const;

  // --- live vision (home_vision.cpp) ---
  bool isVisionLiveActive() const;
  // The app bar's vision button: on, or off when running. Without any pose the setup sheet
  // opens instead.
  Task<void> onToggleVisionLive();
  // Its long press.
  void onOpenVisionConfig();
  Task<void> openVisionSetup();
  Task<void> stopVisionLive();
  Task<bool> ensureCameraPermission();
  VisionLiveControl& visionLive() { return *_vision; }

  // --- logging and notices (home_logging.cpp; the notices part, home_notices.cpp) ---
  void logW(std::string_view tag, std::string_view message);
  // A notice on the top banner that is said again in the new language when it changes while
  // it shows (showTopSnackbar's text stays as it was given).
  void showNotice(const NoticeText& text, NoticeFlags flags = {});
  void dismissBanner();
  // The interface language changed: the notices that show, or come back, follow it.
  void textsChanged() { _notices.textsChanged(); }

  // --- cue list actions, creators, import and editors (the editing part, home_editing.h) ---
  // The dialogs the actions open (null: none, nothing is asked and nothing happens) and the
  // screens of other areas. Both are set by the composition root once the views exist.
  void setDialogs(IHomeDialogs* dialogs) { _editing.setDialogs(dialogs); }
  void setScreenHooks(HomeScreenHooks hooks) {
    _editing.setEditors(hooks);
    _screens = std::move(hooks);
  }
  // The add-cue sheet, the cue menu, drags, removals and the editors with their ids.
  const HomeEditing& editing() const { return _editing; }
  void onCueTap(int index) override { moveNeedleToCue(index); }
  void onCueMenuSelected(int index, const std::string& value) override { handleCueMenu(index, value); }
  void onReorder(int oldIndex, int newIndex) override { reorderCues(oldIndex, newIndex); }
  void onEditActDivider(int index) override { _editing.editActDivider(index); }
  // Only a divider is removed: a list that changed under the row's question leaves another
  // cell at that place, which stays.
  void onRemoveActDivider(int index) override { _editing.removeActDivider(index); }
  void onPanelTap(int index) override { handlePanelTap(index); }
  void onPanelPauseResume(int index) override { togglePanelAudio(index); }
  void onPanelStop(int index) override { stopPanelAudio(index); }
  void removeCueAt(int index) { _editing.removeCueAt(index); }
  // For a view that asked the operator first: the cell it asked about, wherever it is now.
  void removeCueById(const std::string& cueId) { _editing.removeCueById(cueId); }
  void reorderCues(int from, int to) { _editing.reorderCues(from, to); }
  void handleCueMenu(int index, const std::string& value) { _editing.handleCueMenu(index, value); }
  void editCueAt(int index) { _editing.editCueAt(index); }
  void duplicateCueAt(int index) { _editing.duplicateCueAt(index); }
  void confirmRemoveCueAt(int index) { _editing.confirmRemoveCueAt(index); }

  // --- add-cue menu and creators ---
  void showAddMenuResponsive() { _editing.showAddMenuResponsive(); }
  Task<void> onAddCommandCue(CueType kind) { return _editing.onAddCommandCue(kind); }
  Task<void> onAddVolumeCue(std::optional<SimpleCue> existingCue = {}, std::optional<int> index = {}) {
    return _editing.onAddVolumeCue(std::move(existingCue), index);
  }
  Task<void> onAddGotoCue(std::optional<SimpleCue> existingCue = {}, std::optional<int> index = {}) {
    return _editing.onAddGotoCue(std::move(existingCue), index);
  }
  Task<void> onAddWaitCue(std::optional<SimpleCue> existingCue = {}, std::optional<int> index = {}) {
    return _editing.onAddWaitCue(std::move(existingCue), index);
  }
  Task<void> onAddActDividerCue() { return _editing.onAddActDividerCue(); }
  Task<void> onAddTurnPageCue() { return _editing.onAddTurnPageCue(); }

  // --- audio import ---
  Task<void> pickAndAddAudioFiles() { return _editing.pickAndAddAudioFiles(); }
  Task<void> importAudioFile(AudioPickerResult picked) { return _editing.importAudioFile(std::move(picked)); }

  // --- show manager, pre-show check, help and the tour (home_entry_points.cpp) ---
  Task<void> onOpenShowManager();
  void onToggleGrid();
  Task<void> runPreflightForShow(std::string showName, std::vector<SimpleCue> cues);
  void openFaq();
  Task<void> replayTutorial();
  void onOnboardingCompleted();
  Task<void> onCoachMarksCompleted();
  // The three cells the list shows during the tour of an empty playlist; never saved or run.
  const std::vector<SimpleCue>& coachDemoCues();
  bool reopenSettingsAfterTour() const { return _reopenSettingsAfterTour; }
  // The four steps of the tour, in the operator's language.
  std::vector<CoachMarkStep> coachMarkSteps() const;

  // --- CueExecutionHost ---
  const std::vector<SimpleCue>& cues() const override { return _doc.cues(); }
  bool mounted() const override { return _mounted; }
  AliveToken lifetime() const override { return _alive.token(); }
  IAudioEngine& audio() override { return _audio; }
  ShowGuardianService& guardian() override { return _guardian; }
  IOstrandClient& ostrandClient() override { return _ostrand; }
  ISoundMirrorHost& soundMirror() override { return _mirror; }
  ILampService& lampService() override { return _lamp; }
  double masterVolume() const override { return _f.settings.masterVolume; }
  double showVolume() const override { return _f.settings.volShow; }
  double speechVolume() const override { return _f.settings.volSpeech; }
  void logI(std::string_view tag, std::string_view message, const Json* ctx = nullptr) override;
  void logE(std::string_view tag, std::string_view message, const Json* ctx = nullptr) override;
  void logCueError(std::string_view tag, std::string_view message,
                   const std::optional<std::string>& id = std::nullopt) override;
  void showTopSnackbar(const std::string& message, NoticeFlags flags = {}) override;
  void showCommandFlash(HomeCommandFlashType type = HomeCommandFlashType::go) override;
  void replaceCueAt(int index, const SimpleCue& cue) override;
  void moveNeedleAndScroll(int position) override { moveNeedleTo(position, true); }
  int findInstantChainEnd(const std::vector<SimpleCue>& cues, int index) const override;
  Task<void> dispatchCueAtIndex(int index) override;
  void executeWithDelay(const std::string& cueId, ExecuteWithDelayOptions options = {}) override;
  void armLoopExit(const std::string& loopingCueId, const std::string& nextCueId) override;
  void startCueProgress(const SimpleCue& cue) override;
  void clearCueProgress(const std::string& cueId) override;
  void clearAllCueProgress() override;
  Task<void> stopCue(std::string cueId, double fadeSeconds) override;
  void resetExecutionState() override;
  std::vector<std::string> activeAudioCueIds() const override;
  void fadeMasterVolume(double target, double seconds) override;
  void refresh() override;

 private:
  // home_editing_host.cpp: the editing part's view of this screen.
  class EditingHost;
  static std::unique_ptr<HomeEditing::Host> makeEditingHost(CorvaneHomePageState& front);

  // home_entry_points.cpp
  Task<std::optional<PreflightReport>> buildPreflightReport(std::vector<SimpleCue> cues);

  // home_page_state.cpp
  void requestRebuild();
  std::unique_ptr<AppLocalizations> texts() const;
  std::optional<int> indexOfCue(const std::string& cueId) const;
  int cueCount() const { return static_cast<int>(_doc.cues().size()); }
  // A one-shot timer whose callback runs only while this object lives.
  Timer afterAlive(Millis delay, std::function<void()> fn);
  WakelockController& wakelock();
  void refreshWakelock();
  bool wakelockInUse() const;

  // home_go_step.cpp
  bool canAdvanceNeedle(int index, const std::string& cueId, std::int64_t epoch) const;
  void scheduleNeedleAdvance(int index, const std::string& cueId, std::int64_t epoch);
  Task<bool> endOfList();

  // home_execute.cpp
  bool isModuleContinuityCell(const SimpleCue& cue) const;
  std::optional<CueActionResult> moduleContinuityBefore(const SimpleCue& cue, int index);
  void moduleContinuityAfter(const SimpleCue& cue, int index, const CueActionResult& result, bool stoppedMeanwhile);
  void reactToResult(const SimpleCue& cue, int index, const CueActionResult& result);
  void scheduleTriggerNextCascade(const SimpleCue& cue, std::int64_t epoch, std::int64_t lampGeneration);

  // home_delays.cpp
  std::optional<int> delayTargetIndex(const std::string& cueId, const std::string& tokenKey, std::int64_t epoch,
                                      std::int64_t token) const;
  void scheduleDelayFlashes(const std::string& cueId, std::int64_t epoch, int count, std::int64_t token,
                            const std::string& groupKey, Millis startAfterMs);
  void onDelayedStartDue(const std::string& groupKey, const std::string& cueId, std::int64_t epoch, std::int64_t token,
                         ExecuteWithDelayOptions options);
  void onCountdownTick(const std::string& groupKey, const std::string& cueId, std::int64_t epoch, std::int64_t token,
                       int remaining);

  // home_progress.cpp
  Task<void> runCueProgress(SimpleCue cue, std::shared_ptr<ProgressNotifier> value);
  Task<Millis> expectedAudioMs(SimpleCue cue, std::shared_ptr<ProgressNotifier> value);
  Millis audioSpanMs(const SimpleCue& cue, double clipSeconds) const;
  // False once the run has ended and ticks no more.
  bool tickProgress(CueProgressRun& run);

  // home_engine_events.cpp
  void refreshActivityState();

  // home_pause.cpp
  Task<void> resumePauseCell();
  Task<bool> resumeIfPaused(std::string cueId);
  void advanceNeedlePastPauseCell();
  Task<void> finishLoopOrDisarm(std::string loopingCueId, std::string nextCueId);

  // home_needle.cpp
  Task<void> prepareNeedleCell(std::int64_t sequence, int index);
  Task<void> warmNextPlaylist(std::int64_t sequence);

  // home_navigation.cpp
  Task<void> runFirstCellOfNewPlaylist();
  void runDeferredFirstCellGo();

  // home_playlist.cpp
  void registerPlaylistMemory();
  Task<void> persistAutoCorrections(std::string playlistId, std::vector<SimpleCue> cues, PlaylistRevision revision);
  // A save refused because the playlist changed elsewhere: `refused` kept aside, the playlist
  // read again and the operator told. False when the list could not be kept aside (it then
  // stays open and unsaved, and the next save tries again).
  Task<bool> recoverRefusedSave(std::string playlistId, std::vector<SimpleCue> refused);
  // After the open playlist read as none: when the index no longer lists it (trashed,
  // merged), the screen turns to the index's active playlist or the first one that opens (none
  // open: no playlist); true when it turned.
  Task<bool> turnFromGonePlaylist(std::string goneId);

  // home_stop.cpp
  Task<void> stopLamp(double fadeSeconds);

  // home_startup_steps.cpp
  // The playlist index as the start-up reads it (the start-up's own reader, else the
  // repository's); none when there is none.
  Task<std::optional<PlaylistIndexSnapshot>> readPlaylistIndex();
  Task<void> runStartupSteps();
  Task<void> applyAdaptivePerformanceConfig();
  Task<void> flushWithin(Task<void> work, const char* what);
  Task<void> runGuidanceCheck();

  Loop& _loop;
  // A switch holds the list from its save of the old one to the open of the new, and so does
  // the start-up read: loads finish in any order, and the one asked for last must be the one
  // shown and indexed.
  AsyncMutex _listTurn{_loop};
  IAudioEngine& _audio;
  ShowGuardianService& _guardian;
  IOstrandClient& _ostrand;
  ISoundMirrorHost& _mirror;
  ILampService& _lamp;
  HomeDependencies _deps;
  std::unique_ptr<ICueDispatcher> _dispatcher;
  std::shared_ptr<VisionLiveControl> _vision;
  Subscription _visionChanges;
  HomeTransport _transport;
  HomeNotices _notices;
  HomeCueDocument _doc;
  HomeTimers _timers;
  std::unique_ptr<HomeEditing::Host> _editingHost;
  HomeEditing _editing;
  PhysicalCueStatusTracker _physicalStatus;
  std::unique_ptr<WakelockController> _wakelock;
  HomeListView* _view = nullptr;

  HomePageFields _f;
  bool _mounted = true;
  Listeners<> _rebuilds;
  std::uint64_t _rebuildCount = 0;
  bool _rebuildPosted = false;
  Subscription _engineEvents;
  Subscription _audioOutputEvents;
  // Start-up steps by name, until a sequence succeeds (home_startup_steps.cpp).
  Subscription _playlistStates;
  bool _setUp = false;
  struct StartupStepResults;
  std::shared_ptr<StartupStepResults> _startupSteps;
  AliveFlag _alive;
  // The screens of other areas that open from here, and the tour.
  HomeScreenHooks _screens;
  bool _reopenSettingsAfterTour = false;
  std::optional<std::vector<SimpleCue>> _coachDemoCues;
};

}  // namespace corvane
