/*
 * Plays light cues on a lamp: it waits out a delay, steps the brightness through fade-in, hold and
 * fade-out, and switches off when the duration ends. Only one scene is current. Starting or
 * stopping one raises _generation, wakes the old scene's pause and closes its connection, and the
 * old scene then ends with LightSceneCancelled at its next check. runLightCue and stopLightCue
 * turn the exceptions into results. Since the work runs as coroutines, the service may be gone
 * after a co_await, so _alive is tested before members are used.
 */
#include "app/devices/tuya_lamp_service.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/devices/device_error.h"
#include "app/devices/light_config.h"
#include "base/async.h"

namespace corvane {

namespace {

constexpr const char* kRegisterLamp = "Cadastre a lâmpada desta célula neste aparelho.";
constexpr const char* kBadTime = "Tempo de luz inválido.";
// One day in milliseconds; the fades are held to the same day, as 86'400 seconds.
constexpr std::int64_t kMaxMs = 86'400'000;

[[noreturn]] void failWith(DeviceErrorKind kind, const char* text) { throw DeviceError(kind, text); }

// The lowest level is 1, also for a factor of 0, so a fade never reaches darkness by itself;
// switching off is a separate write.
int roundedLevel(double value) { return std::clamp(static_cast<int>(std::round(value)), 1, 100); }

// The hexadecimal number at characters [from, from + 4) of `text`.
int hexAt(const std::string& text, std::size_t from, std::size_t count = 4) {
  // Callers check the length and the digits first, because std::stoi throws when it finds no
  // digit. "03e8" gives 1000.
  return std::stoi(text.substr(from, count), nullptr, 16);
}

// An empty text passes, so callers also compare the length.
bool isHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
}

}  // namespace

TuyaLampService::TuyaLampService(Loop& loop, std::shared_ptr<SecretStore> secretStore, ClientFactory clientFactory,
                                 Log log)
    : _loop(loop),
      _secretStore(std::move(secretStore)),
      _clientFactory(std::move(clientFactory)),
      _log(std::move(log)),
      _writeChain(loop),
      _cancelSignal(std::make_shared<std::vector<std::function<void()>>>()) {}

TuyaLampService::~TuyaLampService() {
  *_alive = false;
  // The flag is lowered before this, so a scene woken here sees that the service is going and
  // leaves without touching it.
  cancelActiveScene();
}

void TuyaLampService::log(const std::string& line) const {
  if (_log) _log(line);
}

// Called after waits and writes to find out whether the scene is still the current one. It is
// static and tests the scene's own flag first, so `self` is not read once the service is gone.
void TuyaLampService::check(const TuyaLampService* self, const Scene& scene) {
  if (!*scene.alive || self->_generation != scene.generation) throw LightSceneCancelled();
}

// The generation goes up first, so woken code already counts as cancelled. The list of reactions
// and the client are swapped out before use, which keeps anything a reaction starts from being
// mixed up with the old scene.
void TuyaLampService::cancelActiveScene() {
  ++_generation;
  auto reactions = std::exchange(_cancelSignal, std::make_shared<std::vector<std::function<void()>>>());
  for (auto& react : *reactions) react();
  if (auto client = std::exchange(_activeClient, nullptr)) client->close();
}

// Makes the connection object when it is needed, so a scene that dropped its client during a long
// hold gets a new one at the next write. Registering it as active lets cancelActiveScene close it
// in the middle of a write.
std::shared_ptr<TuyaLocalClient> TuyaLampService::sceneClient(Scene& scene) {
  if (!scene.client) scene.client = _clientFactory(scene.lamp.host, scene.lamp.localKey);
  _activeClient = scene.client;
  return scene.client;
}

void TuyaLampService::closeSceneClient(Scene& scene) {
  if (!scene.client) return;
  scene.client->close();
  // A newer scene may have registered its own client by now, and that one must stay.
  if (_activeClient == scene.client) _activeClient.reset();
  scene.client.reset();
}

// Waits for the timer or for a cancel, whichever comes first, and then throws if the scene is no
// longer current. With 0 ms it does not wait but still checks.
Task<void> TuyaLampService::pause(std::shared_ptr<Scene> scene, Millis ms) {
  if (ms > 0) {
    OneShot<bool> woke(_loop);
    Timer timer = _loop.after(ms, [woke]() mutable { woke.settle(true); });
    scene->cancelSignal->push_back([woke]() mutable { woke.settle(true); });
    Task<bool> waiting = woke.take();
    co_await std::move(waiting);
    if (!*scene->alive) throw LightSceneCancelled();
    // A scene has its own list and sits in one pause at a time, so the last entry is the one added
    // above. After a cancel the member points to another list, which is left alone.
    timer.cancel();
    // Woken by the timer: take our reaction back so a long scene does not pile them up.
    if (scene->cancelSignal == _cancelSignal && !_cancelSignal->empty()) _cancelSignal->pop_back();
  }
  check(this, *scene);
}

Task<void> TuyaLampService::write(std::shared_ptr<Scene> scene, Json dps) {
  std::shared_ptr<TuyaLocalClient> client = sceneClient(*scene);
  Task<DataPoints> writing = client->setDataPoints(std::move(dps));
  co_await std::move(writing);
  check(this, *scene);
}

// Sends a level only when the resulting data points differ from the last ones sent, so a steady
// hold causes no traffic. Suppressing the strobe keeps it from flashing through a fade.
Task<void> TuyaLampService::send(std::shared_ptr<Scene> scene, int level, bool suppressStrobe) {
  check(this, *scene);
  Json config = scene->config;
  config["brightness"] = level;
  if (suppressStrobe) config["strobeEnabled"] = false;
  Json dps = lightConfigToDataPoints(config);
  std::string text = dps.dump();
  if (text == scene->lastSent) co_return;
  Task<void> writing = write(scene, std::move(dps));
  co_await std::move(writing);
  // Recorded only after the write has succeeded; otherwise a repeat of the same level would be
  // skipped although the lamp never took it. stopScene starts its fade from _lastBrightness.
  scene->lastSent = std::move(text);
  _lastBrightness = level;
}

Task<LightSceneOutcome> TuyaLampService::runLightCue(SimpleCue cue, std::int64_t delayMs,
                                                     std::function<void()> onStarted) {
  // Copied now because the cue is moved into the scene, while the log line may need the id
  // afterwards.
  const std::string id = cue.id();
  std::shared_ptr<bool> alive = _alive;
  try {
    Task<void> scene = runScene(std::move(cue), delayMs, std::move(onStarted));
    co_await std::move(scene);
    co_return LightSceneOutcome::completed();
  } catch (const LightSceneCancelled&) {
    co_return LightSceneOutcome::cancelled();
  } catch (const std::exception& error) {
    if (*alive) log("light cue " + id + " failed: " + error.what());
    co_return LightSceneOutcome::failed(error.what());
  }
}

Task<bool> TuyaLampService::stopLightCue(std::optional<std::string> cueId, double fadeSeconds) {
  std::shared_ptr<bool> alive = _alive;
  try {
    Task<void> stopping = stopScene(std::move(cueId), fadeSeconds);
    co_await std::move(stopping);
    co_return true;
  } catch (const LightSceneCancelled&) {
    co_return true;  // a newer scene took the lamp: nothing left to stop
  } catch (const std::exception& error) {
    if (*alive) log(std::string("light stop failed: ") + error.what());
    co_return false;
  }
}

// Validates the cue, takes over the lamp, waits out the delay and then runs the steps until the
// end. A missing or null duration counts as 0, which means that the light stays on after its
// fade-in.
Task<void> TuyaLampService::runScene(SimpleCue cue, std::int64_t delayMs, std::function<void()> onStarted) {
  const Json c = normalizeLightConfig(cue.moduleParams());
  (void)lightConfigToDataPoints(c);  // validates before anything else happens
  const auto lampIdIt = c.find("lampId");
  std::int64_t duration = 0;
  bool timesValid = lampIdIt != c.end() && lampIdIt->is_string();
  if (const auto d = c.find("durationMs"); d != c.end() && !d->is_null()) {
    timesValid = timesValid && d->is_number_integer() && d->get<std::int64_t>() >= 0 && d->get<std::int64_t>() <= kMaxMs;
    if (timesValid) duration = d->get<std::int64_t>();
  }
  const double fadeIn = cue.fadeIn();
  const double fadeOut = cue.fadeOut();
  timesValid = timesValid && delayMs >= 0 && delayMs <= kMaxMs && std::isfinite(fadeIn) && std::isfinite(fadeOut) &&
               fadeIn >= 0 && fadeIn <= 86'400 && fadeOut >= 0 && fadeOut <= 86'400;
  // Thrown before cancelActiveScene, so a cue with bad values leaves the running scene untouched.
  if (!timesValid) failWith(DeviceErrorKind::format, kBadTime);
  const std::string lampId = lampIdIt->get<std::string>();

  // Must come before the new scene copies the generation and the list of reactions, or it would
  // count as cancelled from the start. The old scene ends here, before the delay, not after it.
  cancelActiveScene();
  auto scene = std::make_shared<Scene>();
  scene->generation = _generation;
  scene->alive = _alive;
  scene->cancelSignal = _cancelSignal;
  scene->config = c;

  try {
    Task<void> delaying = pause(scene, delayMs);
    co_await std::move(delaying);
    Task<std::optional<LampRecord>> loading = loadLamp(*_secretStore);
    std::optional<LampRecord> lamp = co_await std::move(loading);
    check(this, *scene);
    // The store yields one lamp, and a cue meant for another id is refused rather than played on
    // this one.
    if (!lamp || lamp->id != lampId) failWith(DeviceErrorKind::state, kRegisterLamp);
    scene->lamp = std::move(*lamp);
    (void)sceneClient(*scene);
    _activeLampId = lampId;
    _activeCueId = cue.id();
    _activeConfig = c;

    const int brightness = c.contains("brightness") && c["brightness"].is_number_integer() ? c["brightness"].get<int>() : 100;
    const double D = static_cast<double>(duration);
    const double fadeSum = (fadeIn + fadeOut) * 1000.0;
    // Fades longer than the duration are shortened in proportion. With 4000 ms and fades of 3 s
    // and 5 s the sum is 8000, the scale 0.5, and the fades become 1500 and 2500 ms.
    const double scale = (duration >= 1 && fadeSum > D) ? D / fadeSum : 1.0;
    const double fadeInMs = fadeIn * 1000.0 * scale;
    const double fadeOutMs = fadeOut * 1000.0 * scale;

    if (c.value("lightMode", std::string()) == "off") {
      // The unscaled fade in seconds is used, since the duration plays no part in switching off.
      // onStarted is called only after this fade and the off write.
      if (fadeOut > 0) {
        Task<void> fading = fadeDownFromCurrent(scene, fadeOut);
        co_await std::move(fading);
      }
      Task<void> off = write(scene, Json{{"20", false}});
      co_await std::move(off);
      if (onStarted) onStarted();
      _activeLampId.reset();
      closeSceneClient(*scene);
      co_return;
    }

    const int firstLevel = fadeInMs > 0 ? 1 : brightness;
    // The strobe is held back at the start during a fade-in, or when the fade-out fills the whole
    // duration and so begins at once.
    const bool firstSuppress = fadeInMs > 0 ? true : (duration == 0 ? false : fadeOutMs >= D);
    Task<void> first = send(scene, firstLevel, firstSuppress);
    co_await std::move(first);
    if (onStarted) onStarted();
    // The clock starts after the first write, so the time spent connecting is not taken from the
    // fade or the duration.
    const Millis start = _loop.now();
    while (true) {
      check(this, *scene);
      const double e = static_cast<double>(_loop.now() - start);
      if (duration >= 1 && e >= D) {
        Task<void> off = write(scene, Json{{"20", false}});
        co_await std::move(off);
        _activeLampId.reset();
        closeSceneClient(*scene);
        co_return;
      }
      if (duration == 0 && e >= fadeInMs) {
        // Without a fade-in this equals the first send, and send then skips the write.
        Task<void> full = send(scene, brightness, false);
        co_await std::move(full);
        // The lamp stays on: the scene keeps its lamp, cue and configuration for a later stop.
        closeSceneClient(*scene);
        co_return;
      }
      // With brightness 80, a duration of 10000 ms, 2000 ms in and 4000 ms out, e = 1000 gives 0.5
      // and level 40. At e = 8000 the remaining 2000 of 4000 ms gives 40 again. The strobe is held
      // back both times.
      double factor = fadeInMs > 0 ? std::clamp(e / fadeInMs, 0.0, 1.0) : 1.0;
      if (duration >= 1 && fadeOutMs > 0) factor *= std::clamp((D - e) / fadeOutMs, 0.0, 1.0);
      const int level = roundedLevel(brightness * factor);
      const bool suppress = e < fadeInMs || (duration >= 1 && fadeOutMs > 0 && e >= D - fadeOutMs);
      Task<void> step = send(scene, level, suppress);
      co_await std::move(step);
      // Aims at the next turning point: the end of the fade-in, the start of the fade-out or the
      // end. The time the write took is subtracted, and the lower bound of 1 ms makes the loop
      // pause each round even when it is late.
      const double target = e < fadeInMs ? fadeInMs : (e < D - fadeOutMs ? D - fadeOutMs : D);
      Millis wait = static_cast<Millis>(std::llround(target - static_cast<double>(_loop.now() - start)));
      wait = std::clamp<Millis>(wait, 1, suppress ? kFadeStepMs : kHoldStepMs);
      if (wait > kIdleDropMs) closeSceneClient(*scene);  // the next write opens a new session
      Task<void> sleeping = pause(scene, wait);
      co_await std::move(sleeping);
    }
  } catch (...) {
    if (*scene->alive && scene->client && _activeClient == scene->client) _activeClient.reset();
    if (scene->client) scene->client->close();
    // Closing the client during a cancel can surface as a connection error. Turning it into
    // LightSceneCancelled makes runLightCue report a cancelled scene instead of a failed one.
    if (!*scene->alive || _generation != scene->generation) throw LightSceneCancelled();
    throw;
  }
}

// Asks the lamp for its present state, rebuilds a configuration from it and dims that down. It
// returns at once if the lamp is not on. The last level is still at least 1, so the caller writes
// the off itself.
Task<void> TuyaLampService::fadeDownFromCurrent(std::shared_ptr<Scene> scene, double fadeOut) {
  std::shared_ptr<TuyaLocalClient> client = sceneClient(*scene);
  Task<DataPoints> querying = client->queryStatus();
  DataPoints status = co_await std::move(querying);
  check(this, *scene);
  if (!status.contains("20") || status["20"] != true) co_return;
  auto text = [&](const char* dp) {
    return status.contains(dp) && status[dp].is_string() ? status[dp].get<std::string>() : std::string();
  };
  auto integer = [&](const char* dp) {
    return status.contains(dp) && status[dp].is_number_integer() ? status[dp].get<int>() : 0;
  };
  const std::string mode = text("21");
  Json base = Json::object();
  int level = 0;
  const std::string sceneText = text("25");
  const std::string colour = text("24");
  // The offsets below count hexadecimal characters, so the exact length and the digits are checked
  // before anything is cut out.
  if (mode == "scene" && sceneText.size() == 54 && isHex(sceneText) && sceneText.substr(6, 2) == "01") {
    // A white level above 0 decides for white; otherwise the level is read from the colour part.
    // The value 03e8 is 1000, and divided by 10 it gives level 100.
    const bool white = hexAt(sceneText, 20) > 0;
    level = (white ? hexAt(sceneText, 20) : hexAt(sceneText, 16)) / 10;
    base = Json{{"lightMode", white ? "white" : "colour"},
                {"strobeEnabled", true},
                {"strobeSpeed", hexAt(sceneText, 2, 2)},
                {"temperature", hexAt(sceneText, 24) / 10},
                {"hue", hexAt(sceneText, 8)},
                {"saturation", hexAt(sceneText, 12) / 10}};
  } else if (mode == "colour") {
    // Three groups of four digits: 00f003e801f4 gives hue 240, saturation 100 and level 50. If the
    // text has another form, the level comes from "22", with hue 0 and full saturation.
    const bool full = colour.size() == 12 && isHex(colour);
    level = full ? hexAt(colour, 8) / 10 : integer("22") / 10;
    base = Json{{"lightMode", "colour"},
                {"hue", full ? hexAt(colour, 0) : 0},
                {"saturation", full ? hexAt(colour, 4) / 10 : 100}};
  } else if (mode == "white") {
    level = integer("22") / 10;
    base = Json{{"lightMode", "white"}, {"temperature", integer("23") / 10}};
  } else {
    failWith(DeviceErrorKind::state, "Cena da lâmpada incompatível com fade.");
  }
  const double fadeMs = fadeOut * 1000.0;
  const Millis start = _loop.now();
  while (static_cast<double>(_loop.now() - start) < fadeMs) {
    check(this, *scene);
    const double elapsed = static_cast<double>(_loop.now() - start);
    Json step = base;
    // The level follows the elapsed time, not the number of steps, so slow writes do not stretch
    // the fade. From level 60 over 3 s, after 1000 ms it is 40.
    step["brightness"] = roundedLevel(level * (1.0 - elapsed / fadeMs));
    step["strobeEnabled"] = false;
    Task<void> writing = write(scene, lightConfigToDataPoints(step));
    co_await std::move(writing);
    Task<void> sleeping = pause(scene, kFadeStepMs);
    co_await std::move(sleeping);
  }
}

Task<void> TuyaLampService::stopScene(std::optional<std::string> cueId, double fadeSeconds) {
  // A stop for a cue that is not the active one does nothing; without an id, whatever is active is
  // stopped.
  if (cueId && cueId != _activeCueId) co_return;
  // Copied first, because the reset below and the fading scene overwrite these members.
  const std::optional<std::string> lampId = _activeLampId;
  const std::optional<Json> config = _activeConfig;
  const int brightness = _lastBrightness;
  cancelActiveScene();
  _activeLampId.reset();
  if (!lampId || !config) co_return;
  if (fadeSeconds > 0) {
    Json params = *config;
    params["lampId"] = *lampId;
    params["brightness"] = brightness;
    // The fade is played as a scene whose duration equals its fade-out. Two seconds give 2000 ms
    // for both, so the level falls from the first step and the scene switches the lamp off at its
    // end.
    params["durationMs"] = static_cast<std::int64_t>(std::llround(fadeSeconds * 1000.0));
    SimpleCue::Fields fields;
    fields.id = "light-stop";
    fields.type = CueType::light;
    fields.fadeOut = fadeSeconds;
    fields.moduleParams = std::make_shared<const Json>(std::move(params));
    Task<void> fading = runScene(SimpleCue(std::move(fields)), 0, {});
    co_await std::move(fading);
    co_return;
  }
  Json off = Json{{"lightMode", "off"}};
  std::string id = *lampId;
  Task<void> writing = applyLightState(std::move(id), std::move(off));
  co_await std::move(writing);
}

// Writes one state outside a scene, in turn with other such writes. The configuration is converted
// before the wait, so a bad one fails without taking a turn.
Task<void> TuyaLampService::applyLightState(std::string lampId, Json config) {
  Json dps = lightConfigToDataPoints(config);
  // Read before the wait for a turn, so a scene or a stop that begins in the meantime makes this
  // older write give up.
  const int g = _generation;
  std::shared_ptr<bool> alive = _alive;
  Task<TurnQueue::Turn> taking = _writeChain.take();
  TurnQueue::Turn turn = co_await std::move(taking);
  if (!*alive) failWith(DeviceErrorKind::state, "Luz cancelada.");
  Task<std::optional<LampRecord>> loading = loadLamp(*_secretStore);
  std::optional<LampRecord> lamp = co_await std::move(loading);
  if (!*alive || _generation != g) failWith(DeviceErrorKind::state, "Luz cancelada.");
  if (!lamp || lamp->id != lampId) failWith(DeviceErrorKind::state, kRegisterLamp);
  std::shared_ptr<TuyaLocalClient> client = _clientFactory(lamp->host, lamp->localKey);
  _activeClient = client;
  std::exception_ptr failure;
  try {
    Task<DataPoints> writing = client->setDataPoints(std::move(dps));
    co_await std::move(writing);
    if (!*alive || _generation != g) failWith(DeviceErrorKind::state, "Luz cancelada.");
  } catch (...) {
    // Kept and thrown again below, so the client is closed and unregistered after a failure as
    // well.
    failure = std::current_exception();
  }
  client->close();
  if (*alive && _activeClient == client) _activeClient.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace corvane
