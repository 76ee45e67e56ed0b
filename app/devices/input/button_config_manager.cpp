/*
 * Loads and saves the button mappings and coordinates the two ways the next input can be taken
 * away from its action. Loading prefers the single stored JSON text and turns to the old slot keys
 * when there is none. A capture is a one-shot that captureNextKey waits on and completeCapture or
 * cancelCapture settles. Learn mode is separate: it publishes the latest key for as long as it is
 * on.
 */
#include "app/devices/input/button_config_manager.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/api/preference_store.h"

namespace corvane {

namespace {

std::string errorText(const std::exception& e) { return e.what(); }

// A legacy slot value: absent, or a text; any other kind is a fault the caller hears of.
std::optional<std::string> legacyText(const PreferenceStore& prefs, const std::string& key) {
  auto kind = prefs.kindOf(key);
  if (!kind) return std::nullopt;
  if (*kind != PreferenceKind::Text) {
    throw std::runtime_error("legacy button preference " + key + " holds a " + preferenceKindName(*kind) +
                             ", not a text");
  }
  return prefs.getText(key);
}

}  // namespace

ButtonConfigManager::ButtonConfigManager(Loop& loop, PreferenceStore& prefs) : _loop(loop), _prefs(prefs) {}

void ButtonConfigManager::load(const InputLog& log) {
  // A switch that was never stored counts as on.
  _windowsSpaceGoEnabled = _prefs.getBool(kSpaceGoKey).value_or(true);
  auto stored = _prefs.getText(kConfigKey);
  if (!stored) {
    migrateLegacyConfig();
    return;
  }
  try {
    std::string error;
    auto document = json::parse(*stored, &error);
    if (!document) throw std::invalid_argument(error);
    // The assignment happens after parsing and conversion have both succeeded, so a bad document
    // leaves the held map untouched.
    _configs = ActionConfigMap::fromJson(*document, /*strict=*/true);
    if (log) log("BTN_CFG", "⚠️ Configuração carregada das Preferences (fallback)");
  } catch (const std::exception& e) {
    if (log) log("BTN_CFG", "❌ Erro ao carregar cache de botões: " + errorText(e));
    return;
  }
  // Written back at once, so the stored form always holds texts only.
  save();
}

// Writes the whole map as one text, so changes made through setConfig or removeConfig are not
// stored until this is called.
void ButtonConfigManager::save() {
  if (!_prefs.setText(kConfigKey, json::dump(_configs.toJson()))) {
    throw std::runtime_error("could not write the button mappings: " + _prefs.lastError());
  }
}

void ButtonConfigManager::migrateLegacyConfig() {
  ActionConfigMap migrated;
  for (int i = 0; i < 4; ++i) {
    // Slot 2 reads "btn_cfg_2_label" and its neighbours, and ends up under the trigger key "ws:2".
    const std::string prefix = "btn_cfg_" + std::to_string(i) + "_";
    auto label = legacyText(_prefs, prefix + "label");
    auto type = legacyText(_prefs, prefix + "type");
    // A slot needs both label and type. Without them it is skipped before the removal step, so its
    // old keys stay.
    if (!label || !type) continue;
    ActionConfig config{{"label", *label}, {"type", *type}};
    for (const char* field : {"target", "payload", "fade"}) {
      if (auto v = legacyText(_prefs, prefix + field)) config[field] = *v;
    }
    migrated.set("ws:" + std::to_string(i), std::move(config));
    std::vector<PreferenceStore::Change> removals;
    for (const char* field : {"label", "type", "target", "payload", "fade"}) {
      removals.push_back({prefix + field, std::nullopt});
    }
    _prefs.setValues(std::move(removals));
  }
  // With nothing migrated, the held map stays and no text is written, so the next load looks at
  // the slots again.
  if (migrated.empty()) return;
  _configs = std::move(migrated);
  save();
}

// Starting a capture ends the one before it with no key. The finish callback is cleared as this
// body starts, so one set earlier is lost.
Task<std::optional<std::string>> ButtonConfigManager::captureNextKey() {
  cancelCapture();
  onCaptureFinished = nullptr;
  OneShot<std::optional<std::string>> capture(_loop);
  // The member is what completeCapture and cancelCapture settle; the local one is kept to tell,
  // after the wait, whether a later capture has replaced it.
  _capture.emplace(capture);
  Task<std::optional<std::string>> waiting = capture.wait();
  std::optional<std::string> key = co_await std::move(waiting);
  // A later capture has its own completer; this one only tidies up after itself.
  if (_capture && _capture->sameAs(capture)) {
    if (key && onCaptureFinished) {
      // A moved-from std::function has an unspecified value, so the member is set to null before
      // the call.
      auto finished = std::move(onCaptureFinished);
      onCaptureFinished = nullptr;
      finished();
    }
    _capture.reset();
  }
  co_return key;
}

// This and the resumed captureNextKey both look for the finish callback. Whichever comes first
// takes it out of the member, so it runs once.
void ButtonConfigManager::completeCapture(const std::string& key) {
  if (isCapturing()) _capture->settle(key);
  if (onCaptureFinished) {
    auto finished = std::move(onCaptureFinished);
    onCaptureFinished = nullptr;
    finished();
  }
}

// The waiter gets none, and the finish callback is dropped without being run.
void ButtonConfigManager::cancelCapture() {
  if (isCapturing()) _capture->settle(std::nullopt);
  onCaptureFinished = nullptr;
}

void ButtonConfigManager::setListening(bool on) {
  _listening = on;
  // Cleared on switching either way, so a key from an earlier learning session does not show up in
  // the next.
  _learnedKey.set(std::nullopt);
}

void ButtonConfigManager::reportLearnedKey(const std::string& key) {
  if (_listening) _learnedKey.set(key);
}

}  // namespace corvane
