#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/devices/input/button_action_dispatcher.h"
#include "app/devices/input/button_config_manager.h"
#include "app/devices/input/button_gesture_resolver.h"
#include "app/devices/input/midi_config_manager.h"
#include "app/devices/input/midi_service.h"
#include "app/home/home_collaborators.h"
#include "app/texts/notice_text.h"
#include "base/alive_token.h"
#include "base/loop.h"
#include "base/task.h"
#include "platform/api/key_input.h"

namespace corvane {

class AppLocalizations;
class CorvaneHomePageState;
class PreferenceStore;

// Routes every press of the keyboard, MIDI, numbered physical buttons and the controller to
// the home screen: a waiting capture takes it first, then the buttons page's learn mode, then
// its mapping runs through the press resolver and the action dispatcher. It owns the mapping
// managers and the resolver, and it is the home state's learn mode (a GO while the buttons
// page listens is only reported).
//
// It is built before the home state (which takes it as its learn mode) and attached to it
// afterwards. Presses of MIDI, buttons and the controller run only once the start-up has
// finished (markStarted); until then they are dropped with a log line, so nothing runs on a
// half-built screen. Escape is the panic stop as soon as a home state is attached.
// Loop thread only.
class HomeInputRouter final : public IHomeLearnMode {
 public:
  using Texts = std::function<std::unique_ptr<AppLocalizations>()>;

  // `texts`: the language of its notices; empty: the home screen's, which they follow when it
  // changes while they show.
  HomeInputRouter(Loop& loop, PreferenceStore& prefs, Texts texts = {});
  ~HomeInputRouter() override;
  HomeInputRouter(const HomeInputRouter&) = delete;
  HomeInputRouter& operator=(const HomeInputRouter&) = delete;

  void attach(CorvaneHomePageState& home);
  // The start-up finished: presses from now on run.
  void markStarted() { _started = true; }
  // At the end of a start-up whose steps all succeeded: the MIDI service over the machine's
  // MIDI input (null: none), its keys routed as "midi_press". Once.
  void startMidi(MidiInput* platform);
  MidiService* midiService() const { return _midiService.get(); }
  bool started() const { return _started; }
  // The home screen is disposed: pending presses are dropped and nothing runs any more.
  void dispose();
  // Whether the home screen is the current route (no other page pushed over it).
  void setHomeRouteCurrent(std::function<bool()> isCurrent) { _homeRouteCurrent = std::move(isCurrent); }

  // The start-up step "controles": both maps, logged through the home screen's info log.
  void loadMappings();
  // The start-up step "controles legados": the GO and STOP keys of older versions become
  // bindings where their keys have none; `clearLegacyKeys` removes the old preference keys
  // and is awaited together with the save. Nothing happens when both codes are absent.
  Task<void> migrateLegacyExternalControls(std::optional<std::int64_t> goKeyCode,
                                           std::optional<std::int64_t> stopKeyCode,
                                           std::function<Task<void>()> clearLegacyKeys);
  // The same step for the attached home state, with the legacy codes its settings read;
  // nothing without one.
  Task<void> migrateLegacyControls(std::function<Task<void>()> clearLegacyKeys);

  // --- the entries ---
  // True when the key was consumed (the widgets do not see it then).
  bool handleKeyDown(const KeyPress& press);
  // Kinds "stop", "prev_track", "stop_panic", "midi_press", "button_press", "button_press_key".
  void routeHardwareEvent(const std::string& kind, const std::string& value);
  // The controller's action hook: 0 nothing, 1 GO, 2 STOP, 3 and above back.
  void onControllerAction(int ordinal, const std::string& name);
  bool isSpaceGoActive() const;

  // --- the actions of mappings not shared with the rest of the screen ---
  void stepNeedleForward();
  void gotoCueById(const std::string& cueId);
  void playAudioCueById(const std::string& cueId, bool noticeWhenMissing);
  void pauseAllAudio();
  void stepMasterVolume(double step);
  Task<void> runCustomButtonCommand(std::string label, std::int64_t delayMs, std::string sequenceId);
  void panicStop();

  // --- IHomeLearnMode ---
  bool isListening() const override { return _buttons.listening(); }
  void reportLearnedKey(const std::string& key) override { _buttons.reportLearnedKey(key); }

  ButtonConfigManager& buttons() { return _buttons; }
  MidiConfigManager& midi() { return _midi; }
  ButtonGestureResolver& resolver() { return _resolver; }
  bool sequenceActive(const std::string& sequenceId) const { return _activeButtonSequences.count(sequenceId) != 0; }

 private:
  bool shown() const;
  void logI(const std::string& tag, const std::string& message);
  void logE(const std::string& tag, const std::string& message);
  void notice(const NoticeText& message, bool isError = false);
  std::optional<int> findCue(const std::string& cueId) const;
  void routeButton(const std::string& key, const std::string& sequenceId);
  void routeMidi(const std::string& key);
  void runButtonAction(const ActionConfig& config, const std::string& key, const std::string& sequenceId);
  ButtonActionCallbacks callbacks(const std::string& key, const std::string& sequenceId, bool midi);
  void stopWithFade(double fade);
  void runGo();
  void runTask(Task<void> task);

  Loop& _loop;
  PreferenceStore& _prefs;
  Texts _texts;
  CorvaneHomePageState* _home = nullptr;
  ButtonConfigManager _buttons;
  MidiConfigManager _midi;
  ButtonGestureResolver _resolver;
  std::unique_ptr<MidiService> _midiService;
  std::set<std::string> _activeButtonSequences;
  std::function<bool()> _homeRouteCurrent;
  bool _started = false;
  bool _disposed = false;
  AliveFlag _alive;
};

}  // namespace corvane
