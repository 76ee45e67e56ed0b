// Every press from the keyboard, MIDI, numbered buttons and the controller, routed to the
// home screen's show actions.
#include "app/home/home_input_router.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/audio/i_audio_engine.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {

// These two adapters give tasks with a result the Task<void> form that runTask takes. An exception
// still passes through them, so runTask can log it.
Task<void> discardResult(Task<bool> task) {
  bool ran = co_await std::move(task);
  (void)ran;
}

Task<void> discardResult(Task<std::optional<CueActionResult>> task) {
  std::optional<CueActionResult> result = co_await std::move(task);
  (void)result;
}

// Builds the key under which a keyboard binding is stored: logical key 97 becomes "key:97".
// Capture, lookup and routing must all use this same form or a binding is not found.
std::string keyOf(std::uint64_t logicalKey) { return "key:" + std::to_string(logicalKey); }

}  // namespace

HomeInputRouter::HomeInputRouter(Loop& loop, PreferenceStore& prefs, Texts texts)
    : _loop(loop), _prefs(prefs), _texts(std::move(texts)), _buttons(loop, prefs), _midi(loop, prefs),
      _resolver(loop) {}

HomeInputRouter::~HomeInputRouter() { dispose(); }

// The pointer is borrowed, not owned, so the page must outlive its use here. Until this call the
// hardware routes drop their input.
void HomeInputRouter::attach(CorvaneHomePageState& home) { _home = &home; }

// The flag is set first, so whatever the teardown below sets off already finds the router closed.
// The destructor calls this too, so the body can run twice.
void HomeInputRouter::dispose() {
  _disposed = true;
  _resolver.dispose();
  if (_midiService) _midiService->dispose();
}

void HomeInputRouter::startMidi(MidiInput* platform) {
  // MIDI starts at most once, and only with a mounted page attached; a call made too early does
  // nothing and has to be repeated later.
  if (_midiService || _disposed || !shown()) return;
  _midiService = std::make_unique<MidiService>(
      platform, _prefs, [this](const std::string& key) { routeHardwareEvent("midi_press", key); },
      [this](std::string_view tag, std::string_view message) { logI(std::string(tag), std::string(message)); });
  _midiService->initialize();
}

// The common gate for anything that needs a live page; a router without a page, a disposed one and
// an unmounted page all answer false.
bool HomeInputRouter::shown() const { return _home && !_disposed && _home->mounted(); }

void HomeInputRouter::logI(const std::string& tag, const std::string& message) {
  if (_home) _home->logI(tag, message);
}

void HomeInputRouter::logE(const std::string& tag, const std::string& message) {
  if (_home) _home->logE(tag, message);
}

void HomeInputRouter::notice(const NoticeText& message, bool isError) {
  if (!shown()) return;
  // With its own source of texts, the router wraps the message so that it is rendered from that
  // source instead of the one the page passes in. The lambda holds copies, because rendering may
  // happen after this method returns.
  if (!_texts) {
    _home->showNotice(message, {.isError = isError});
    return;
  }
  _home->showNotice(
      NoticeText::rendered([texts = _texts, message](const AppLocalizations&) { return message.render(*texts()); }),
      {.isError = isError});
}

// Runs a task without a waiting caller. An exception ends here as a log line, so one failed
// command does not affect the next press.
void HomeInputRouter::runTask(Task<void> task) {
  const AliveToken alive = _alive.token();
  // The lambda captures nothing and takes all it needs as parameters, which are kept in the
  // coroutine's frame. Captures would live in the temporary lambda and be gone after the first
  // suspension.
  spawn([](HomeInputRouter* self, AliveToken token, Task<void> inner) -> Task<void> {
    try {
      co_await std::move(inner);
    } catch (...) {
      const std::string reason = describeException(std::current_exception());
      // The router may have been destroyed while the task was suspended, so self is used only if
      // the token still holds.
      if (token) self->logE("HW_EVENT", "Falha ao executar comando de entrada: " + reason);
    }
  }(this, alive, std::move(task)));
}

// --- start-up steps ---

void HomeInputRouter::loadMappings() {
  const InputLog log = [this](std::string_view tag, std::string_view message) {
    logI(std::string(tag), std::string(message));
  };
  _midi.load(log);
  _buttons.load(log);
}

Task<void> HomeInputRouter::migrateLegacyControls(std::function<Task<void>()> clearLegacyKeys) {
  // Without a page there are no key codes to read, and the old keys are left uncleared.
  if (!_home) co_return;
  const HomePageFields& f = _home->fields();
  Task<void> migrating = migrateLegacyExternalControls(f.legacyGoKeyCode, f.legacyStopKeyCode, std::move(clearLegacyKeys));
  co_await std::move(migrating);
}

Task<void> HomeInputRouter::migrateLegacyExternalControls(std::optional<std::int64_t> goKeyCode,
                                                          std::optional<std::int64_t> stopKeyCode,
                                                          std::function<Task<void>()> clearLegacyKeys) {
  // With neither key there is nothing to migrate, so nothing is saved and the callback is not
  // called.
  if (!goKeyCode && !stopKeyCode) co_return;
  // Only the exact pair of right arrow for GO and left arrow for STOP also gets double-press
  // actions, forward and back, with a window of 500 ms. One arrow alone gets the plain binding.
  const bool arrows = goKeyCode == static_cast<std::int64_t>(kLogicalKeyArrowRight) &&
                      stopKeyCode == static_cast<std::int64_t>(kLogicalKeyArrowLeft);
  if (goKeyCode) {
    const std::string key = "key:" + std::to_string(*goKeyCode);
    // A binding already stored for the key wins over the old setting, here and for STOP below.
    if (!_buttons.hasConfig(key)) {
      ActionConfig go{{"label", "Executar próxima célula"}, {"type", "go"}};
      if (arrows) {
        go["double_type"] = "forward";
        go["tap_window_ms"] = "500";
      }
      _buttons.setConfig(key, std::move(go));
    }
  }
  if (stopKeyCode) {
    const std::string key = "key:" + std::to_string(*stopKeyCode);
    if (!_buttons.hasConfig(key)) {
      ActionConfig stop{{"label", "Parar execução"}, {"type", "stop"}, {"fade", "0.0"}};
      if (arrows) {
        stop["double_type"] = "back";
        stop["tap_window_ms"] = "500";
      }
      _buttons.setConfig(key, std::move(stop));
    }
  }
  // The bindings are written before the old keys go: a failed write keeps the old keys, so the
  // next start migrates again instead of losing the operator's GO and STOP keys.
  _buttons.save();
  if (clearLegacyKeys) {
    Task<void> clearing = clearLegacyKeys();
    co_await std::move(clearing);
  }
  logI("BTN_CFG", "Configuração legada de controle migrada para botões.");
}

// --- keyboard ---

bool HomeInputRouter::isSpaceGoActive() const {
  // Space is a built-in GO only while it has no binding of its own and no capture or learning is
  // waiting for a key.
  return _buttons.windowsSpaceGoEnabled() && !_buttons.hasConfig(keyOf(kLogicalKeySpace)) &&
         !_buttons.isCapturing() && !_buttons.listening();
}

// Answers whether the press was used up; false lets it travel on to the focused control. The order
// of the checks sets the priority: capture, learning, text fields and dialogs, bindings, Escape,
// then the built-in space GO.
bool HomeInputRouter::handleKeyDown(const KeyPress& press) {
  // Auto-repeat is dropped first, so holding a key down counts as one press.
  if (press.isRepeat || _disposed) return false;
  const std::string key = keyOf(press.logicalKey);
  const std::string id = std::to_string(press.logicalKey);
  // Capture comes before the Escape check, so Escape can be bound too and does not stop the show
  // while a key is being captured.
  if (_buttons.isCapturing()) {
    logI("KEY_DEBUG", "Recebido KeyDown: " + press.label + " (ID: " + id + ") - ESCUTANDO");
    logI("KEY_EVT", "Tecla capturada em modo listen: key:" + id);
    _buttons.completeCapture(key);
    return true;
  }
  if (_buttons.listening()) {
    _buttons.reportLearnedKey(key);
    return true;
  }
  if (!_home) return false;
  const bool isEscape = press.logicalKey == kLogicalKeyEscape;
  // Typing in a field or working in a dialog must never run a show action (a bound letter in
  // a rename dialog is a letter); Escape stays the panic stop everywhere, and the field or
  // dialog still gets it.
  if (press.textInputFocused || press.otherWindowOnTop) {
    if (isEscape) panicStop();
    return false;
  }
  // A stored binding goes before the built-in meaning, so a bound Escape runs its own action on
  // the main screen. The key counts as used even if the route then ignores it during start-up.
  if (_buttons.hasConfig(key)) {
    routeHardwareEvent("button_press_key", key);
    return true;
  }
  // Escape calls the stop directly instead of passing through routeHardwareEvent, so it works
  // during start-up as well.
  if (isEscape) {
    panicStop();
    return true;
  }
  // The loading check holds back only the space GO, because bindings and Escape have been handled
  // above.
  if (_home->fields().isLoading) return false;
  if (press.logicalKey != kLogicalKeySpace || !isSpaceGoActive()) return false;
  // The route check is optional; when none is set, the page counts as being in front.
  if (_homeRouteCurrent && !_homeRouteCurrent()) return false;
  runGo();
  return true;
}

// --- hardware ---

void HomeInputRouter::routeHardwareEvent(const std::string& kind, const std::string& value) {
  if (_disposed || !_home) return;
  if (!_started) {
    // The screen is still being built: a press now would run against half-loaded state.
    logI("HW_EVENT", "Entrada ignorada durante a inicialização: " + kind + " " + value);
    return;
  }
  // This kind stops with the global fade, whereas "stop_panic" below stops with a fade of 0. Both
  // report the same key, "ws:1", while learning.
  if (kind == "stop") {
    if (_buttons.listening()) {
      _buttons.reportLearnedKey("ws:1");
    } else if (shown()) {
      stopWithFade(0);
    }
  } else if (kind == "prev_track" || kind == "stop_panic") {
    const std::string key = kind == "prev_track" ? "ws:0" : "ws:1";
    if (_buttons.isCapturing()) {
      _buttons.completeCapture(key);
    } else if (_buttons.listening()) {
      _buttons.reportLearnedKey(key);
    } else if (kind == "prev_track") {
      logI("HW_EVENT", "⏮️ prev_track recebido — voltando uma célula");
      if (shown()) _home->goBack();
    } else {
      logI("HW_EVENT", "🛑 stop_panic recebido");
      if (shown()) panicStop();
    }
  } else if (kind == "midi_press") {
    routeMidi(value);
  } else if (kind == "button_press") {
    auto index = parseDecimalInteger(value);
    // The digits-only test refuses forms such as "+3" even if the parser takes them, so a
    // malformed value ends in the log and not on some button.
    if (!index || *index < 0 || value.find_first_not_of("0123456789") != std::string::npos) {
      logE("HW_EVENT", "Índice de botão inválido: " + value + " (tipo: String)");
      return;
    }
    routeButton("ws:" + std::to_string(*index), std::to_string(*index));
  } else if (kind == "button_press_key") {
    // A keyboard key serves as its own sequence id, while a numbered button uses its bare number,
    // such as "3" for "ws:3".
    routeButton(value, value);
  }
}

void HomeInputRouter::onControllerAction(int ordinal, const std::string& name) {
  if (!shown()) return;
  if (!_started) {
    logI("HW_EVENT", "Entrada ignorada durante a inicialização: controle:" + name);
    return;
  }
  if (_buttons.listening()) {
    _buttons.reportLearnedKey("controle:" + name);
    return;
  }
  // Ordinal 1 is GO, 2 is stop, and 3 or more steps back; 0 and negative values do nothing.
  if (ordinal == 1) {
    runGo();
  } else if (ordinal == 2) {
    stopWithFade(0);
  } else if (ordinal >= 3) {
    _home->goBack();
  }
}

// Capture and learning take the press before anything else, so binding a button does not also run
// its current action.
void HomeInputRouter::routeButton(const std::string& key, const std::string& sequenceId) {
  if (_buttons.isCapturing()) {
    logI("HW_EVENT", "Botão capturado em modo listen: " + key);
    _buttons.completeCapture(key);
    return;
  }
  if (_buttons.listening()) {
    _buttons.reportLearnedKey(key);
    return;
  }
  // Only runCustomButtonCommand adds to this set, so a repeat is refused just while a custom
  // command of the same sequence is running; GO or stop on a button can be pressed again at once.
  if (_activeButtonSequences.count(sequenceId)) {
    logI("HW_EVENT", "Ignorando repetição do botão " + key + " (sequência em andamento).");
    return;
  }
  logI("HW_EVENT", "Botão Físico " + key + " pressionado.");
  const ActionConfig* config = _buttons.configFor(key);
  if (!config) {
    notice(NoticeText::of(&AppLocalizations::physicalButtonPressedNot));
    return;
  }
  if (!shown()) return;
  const AliveToken alive = _alive.token();
  // The callback holds copies of both ids and checks the token before it touches the router, so it
  // does nothing if it fires after the router or the page has gone.
  _resolver.handlePress(key, *config, [this, alive, key, sequenceId](const ActionConfig& fired) {
    if (alive && shown()) runButtonAction(fired, key, sequenceId);
  });
}

// The MIDI store's own capture goes first, then learning for the buttons. A message without a
// mapping is ignored silently, whereas an unbound button shows a notice.
void HomeInputRouter::routeMidi(const std::string& key) {
  if (_midi.listening()) {
    logI("MIDI", "Capturado em listen mode: " + key);
    _midi.completeCapture(key);
    return;
  }
  if (_buttons.listening()) {
    _buttons.reportLearnedKey(key);
    return;
  }
  const ActionConfig* config = _midi.configFor(key);
  if (!config || !shown()) return;
  logI("MIDI", "▶ " + key + " → " + configValue(*config, "type").value_or(""));
  // MIDI has no double press: the stored mapping runs at once.
  runTask(ButtonActionDispatcher::dispatchLegacyCommand(callbacks(key, key, true), *config));
}

void HomeInputRouter::runButtonAction(const ActionConfig& config, const std::string& key,
                                      const std::string& sequenceId) {
  runTask(ButtonActionDispatcher::dispatchLegacyCommand(callbacks(key, sequenceId, false), config));
}

// Builds the set of actions a stored command can call. The lambdas use the page without a null
// check, so callers must have passed shown() first. Strings are captured by copy because an action
// may run after the caller's arguments are gone.
ButtonActionCallbacks HomeInputRouter::callbacks(const std::string& key, const std::string& sequenceId, bool midi) {
  ButtonActionCallbacks c;
  c.onGo = [this, key, midi] {
    if (midi) {
      logI("MIDI", "▶▶ GO via " + key);
    } else {
      logI("HW_EVENT", "▶▶ GO via botão " + key);
    }
    runGo();
  };
  c.onStop = [this](double fade) { stopWithFade(fade); };
  c.onBack = [this] { _home->goBack(); };
  c.onForward = [this] { stepNeedleForward(); };
  c.onGoto = [this](const std::string& id) { gotoCueById(id); };
  // A missing cue gives a notice for a button press but stays silent for MIDI.
  c.onAudio = [this, midi](const std::string& id) { playAudioCueById(id, !midi); };
  c.onPause = [this] { pauseAllAudio(); };
  c.onVolumeDelta = [this](double d) { stepMasterVolume(d); };
  c.onMuteToggle = [this] { _home->toggleMute(); };
  if (midi) {
    c.onModuleAction = [this](std::string, std::int64_t delayMs) -> Task<void> {
      if (delayMs > 0) {
        auto waiting = sleepFor(_loop, delayMs);
        co_await waiting;
      }
    };
  } else {
    // The sequence id goes along so that the command can block repeats of its own button until its
    // delay is over.
    c.onModuleAction = [this, sequenceId](std::string label, std::int64_t delayMs) -> Task<void> {
      return runCustomButtonCommand(std::move(label), delayMs, sequenceId);
    };
  }
  return c;
}

// --- actions ---

void HomeInputRouter::runGo() { runTask(discardResult(_home->go())); }

void HomeInputRouter::stopWithFade(double fade) {
  const double seconds = fade > 0 ? fade : _home->fields().settings.globalStopFadeSeconds;
  runTask(_home->stopAllUsingGlobalFade(seconds));
}

// Needs only an attached page, not a mounted one, and ignores the global fade setting.
void HomeInputRouter::panicStop() {
  if (_home) runTask(_home->stopAll(true, 0));
}

std::optional<int> HomeInputRouter::findCue(const std::string& cueId) const {
  return _home->document().indexOf(cueId);
}

// Moves the needle to the next visible cell without starting it, going round to the top when none
// follows.
void HomeInputRouter::stepNeedleForward() {
  // The flash comes before the checks, so the press is acknowledged even if the needle cannot
  // move.
  _home->showCommandFlash(HomeCommandFlashType::go);
  const auto& cues = _home->cues();
  if (cues.empty()) return;
  const int needle = _home->transport().needle();
  bool wrapped = false;
  // The needle counts from 1, so used as an index it already points at the following cell: needle
  // 3 starts the search at index 3, the fourth cell.
  std::optional<int> candidate = home_rules::nextVisibleIndexFrom(cues, needle);
  if (!candidate) {
    candidate = home_rules::nextVisibleIndexFrom(cues, 0);
    wrapped = true;
  }
  // Even the search from the top found nothing, so no cell is visible and the needle stays.
  if (!candidate) return;
  if (wrapped) {
    logI("HW_EVENT", "Comando FORWARD: Looping para o início da lista.");
  } else {
    logI("HW_EVENT", "Comando FORWARD: Avançando para #" + std::to_string(*candidate + 1) + ".");
  }
  // Copied before the move, so the notice does not depend on what the move does to the list.
  const std::string title = cues[static_cast<std::size_t>(*candidate)].title();
  _home->moveNeedleTo(*candidate + 1, true);
  notice(NoticeText::of(&AppLocalizations::positioned, title));
}

// Only places the needle; the target is not started, and it is not tested for being hidden as the
// forward step does.
void HomeInputRouter::gotoCueById(const std::string& cueId) {
  auto index = findCue(cueId);
  if (!index) {
    notice("Alvo do GOTO não encontrado na lista atual.", true);
    return;
  }
  logI("HW_EVENT", "Comando GOTO recebido. Pulando para #" + std::to_string(*index + 1) + ".");
  const std::string title = _home->cues()[static_cast<std::size_t>(*index)].title();
  _home->moveNeedleTo(*index + 1, true);
  notice(NoticeText::of(&AppLocalizations::positionedAt, title));
}

void HomeInputRouter::playAudioCueById(const std::string& cueId, bool noticeWhenMissing) {
  auto index = findCue(cueId);
  if (!index) {
    if (noticeWhenMissing) notice("Áudio não encontrado na playlist", true);
    return;
  }
  runTask(discardResult(_home->executeCue(*index)));
}

void HomeInputRouter::pauseAllAudio() {
  const std::vector<std::string> ids = _home->activeAudioCueIds();
  if (ids.empty()) return;
  logI("HW_EVENT", "Comando PAUSE recebido. Pausando " + std::to_string(ids.size()) + " áudio(s).");
  // Each cue is paused in a task of its own, so a failure on one is logged and the others are
  // still paused. The notice does not wait for them to finish.
  for (const auto& id : ids) runTask(_home->audio().pause(id));
  notice(NoticeText::of(&AppLocalizations::audiosPaused));
}

void HomeInputRouter::stepMasterVolume(double step) {
  // The step is added to the stored volume, not to the 0 shown while muted. From 0.95 a step of
  // 0.1 is held at 1.0 and reported as 100; a step down also unmutes if the result stays above 0.
  const double volume = std::clamp(_home->fields().settings.masterVolume + step, 0.0, 1.0);
  _home->setMasterVolume(volume);
  // Through the home state's own toggle, so the audio-player state holder unmutes too and
  // the screen and the engine agree.
  if (_home->fields().isMuted && volume > 0) _home->toggleMute();
  notice(NoticeText::of(&AppLocalizations::volumeHome, static_cast<int>(std::lround(volume * 100))));
}

// The strings are taken by value because they must survive the wait. While the command runs its
// sequence id is in the active set, which makes routeButton ignore further presses.
Task<void> HomeInputRouter::runCustomButtonCommand(std::string label, std::int64_t delayMs, std::string sequenceId) {
  const AliveToken alive = _alive.token();
  _activeButtonSequences.insert(sequenceId);
  try {
    if (delayMs < 1) {
      notice(NoticeText::of(&AppLocalizations::triggered, label));
    } else {
      auto waiting = sleepFor(_loop, delayMs);
      co_await waiting;
      // The router may have been destroyed during the wait, so each use of a member after it
      // depends on the token.
      if (alive) notice(NoticeText::of(&AppLocalizations::triggeredAfterDelay, label));
    }
  } catch (...) {
    // The id is removed on failure as well, or the button would stay blocked from then on. The
    // exception then goes on to the caller.
    if (alive) _activeButtonSequences.erase(sequenceId);
    throw;
  }
  if (alive) _activeButtonSequences.erase(sequenceId);
}

}  // namespace corvane
