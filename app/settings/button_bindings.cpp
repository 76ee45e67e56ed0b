/*
 * Turns button bindings into labels, icons and sorted lists for display, and writes changed
 * bindings back through the ButtonConfigManager. A binding is a set of text fields under a key:
 * the command in `type`, its `label` and `target`, and the optional double press in `double_type`
 * and `tap_window_ms`. The writers build a whole new binding and store it with setConfig(), so a
 * field that is not carried over is lost.
 */
#include "app/settings/button_bindings.h"

#include <algorithm>
#include <cstdio>

#include "app/devices/input/button_config_manager.h"
#include "app/texts/app_localizations.h"

namespace corvane {

// The prefix is cut off and the rest goes into the text: "ws:3" passes "3" and "key:65" passes
// "65". A key with neither prefix is shown as it stands.
std::string buttonKeyLabel(const std::string& key, const AppLocalizations& texts) {
  if (key.rfind("ws:", 0) == 0) return texts.controlButton(key.substr(3));
  if (key.rfind("key:", 0) == 0) return texts.keyButtons(key.substr(4));
  return key;
}

// A type that is not in the table gets the grey "memory" icon, so a new command needs a row here
// to look different.
CommandIcon commandIconFor(const std::string& type) {
  struct Row {
    const char* type;
    const char* icon;
    std::uint32_t argb;
  };
  static const Row rows[] = {
      {"go", "play_arrow", 0xFF69F0AE},        {"back", "arrow_back", 0xFF448AFF},
      {"forward", "arrow_forward", 0xFF448AFF}, {"stop", "stop_circle", 0xFFFF5252},
      {"volume_up", "volume_up", 0xFF40C4FF},   {"volume_down", "volume_down", 0xFF40C4FF},
      {"mute", "volume_off", 0xFF40C4FF},       {"pause", "pause_circle", 0xFFFFC107},
      {"goto", "redo", 0xFF7C4DFF},             {"audio", "audiotrack", 0xFF64FFDA},
      {"sino", "notifications_active", 0xFFFF8F00}, {"agua", "water_drop", 0xFF2196F3},
      {"carretel", "sync", 0xFF795548},         {"velocimetro", "speed", 0xFF448AFF},
      {"retrato", "portrait", 0xFFFF5722},
  };
  for (const Row& row : rows)
    if (type == row.type) return {row.icon, row.argb};
  return {"memory", 0xFF9E9E9E};
}

// Also used by commandLabel(), so a command reads the same for a single and a double press. Any
// other value, an empty one included, gives the general text.
std::string doubleTapLabel(const std::string& doubleType, const AppLocalizations& texts) {
  if (doubleType == "go") return "Executar próxima célula";
  if (doubleType == "stop") return "Parar execução";
  if (doubleType == "back") return "Voltar agulha sem executar";
  if (doubleType == "forward") return "Avançar agulha sem executar";
  return texts.configured();
}

// `targetTitle` counts only for "goto" and "audio". Types that have an icon but no line here, such
// as "sino", get the general text.
std::string commandLabel(const std::string& type, const std::string& targetTitle, const AppLocalizations& texts) {
  if (type == "go" || type == "stop" || type == "back" || type == "forward") return doubleTapLabel(type, texts);
  if (type == "pause") return texts.pauseAudioApp();
  if (type == "volume_up") return texts.increaseVolume();
  if (type == "volume_down") return texts.decreaseVolume();
  if (type == "mute") return texts.muteUnmuteSound();
  if (type == "goto") return texts.goTo(targetTitle);
  if (type == "audio") return texts.audioButtons(targetTitle);
  return texts.configured();
}

// Returns copies in plain text order, so "key:10" comes before "key:2" and both before "ws:1".
std::vector<std::string> sortedButtonKeys(const ButtonConfigManager& manager) {
  std::vector<std::string> keys;
  for (const auto& entry : manager.configs().entries()) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// A missing or unreadable value counts as 500. The range is applied before the narrowing to int,
// so a huge stored number cannot wrap: "1200" gives 900 and "100" gives 300.
int tapWindowStartValue(const ActionConfig& binding) {
  const auto stored = configValue(binding, "tap_window_ms");
  const auto parsed = stored ? parseDecimalInteger(*stored) : std::nullopt;
  const std::int64_t ms = parsed.value_or(500);
  return static_cast<int>(std::clamp<std::int64_t>(ms, 300, 900));
}

// 500 gives "0.5 s". The decimal sign follows the C locale, and 32 characters are enough for any
// int.
std::string tapWindowSecondsLabel(int ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f s", ms / 1000.0);
  return buffer;
}

namespace {

// The double press a command write carries over from the key's current binding.
ActionConfig keptDoublePress(const ButtonConfigManager& manager, const std::string& key) {
  // A key without a binding gives an empty result. Old fields such as `target` and `fade` are left
  // behind on purpose, as they belong to the command being replaced.
  ActionConfig kept;
  if (const ActionConfig* current = manager.configFor(key)) {
    for (const char* field : {"double_type", "tap_window_ms"})
      if (auto v = configValue(*current, field)) kept[field] = *v;
  }
  return kept;
}

}  // namespace

namespace binding_writer {

std::string assignCommand(ButtonConfigManager& manager, const std::string& key, const std::string& type,
                          const std::optional<SimpleCue>& target, const AppLocalizations& texts) {
  const std::string label = commandLabel(type, target ? target->title() : std::string(), texts);
  // Each of these commands sits on one key at a time. If "key:1" has "go" and "ws:2" is given
  // "go", "key:1" loses its whole binding, its double press included. "forward" may be on several
  // keys.
  const bool exclusive = type == "go" || type == "stop" || type == "back";
  if (exclusive) {
    // The keys are collected first, because removing entries during the walk could change the
    // container being walked.
    std::vector<std::string> others;
    for (const auto& [otherKey, config] : manager.configs().entries())
      if (otherKey != key && configValue(config, "type") == type) others.push_back(otherKey);
    for (const auto& other : others) manager.removeConfig(other);
  }
  ActionConfig binding = keptDoublePress(manager, key);
  binding["label"] = label;
  binding["type"] = type;
  // A "goto" without a cue is stored without a target, and its label is made with an empty title.
  if (type == "goto" && target) binding["target"] = target->id();
  if (type == "stop") binding["fade"] = "0.0";
  manager.setConfig(key, std::move(binding));
  return label;
}

// Unlike assignCommand(), it leaves other keys alone, so several keys can play the same cue.
std::string assignAudio(ButtonConfigManager& manager, const std::string& key, const SimpleCue& cue,
                        const AppLocalizations& texts) {
  ActionConfig binding = keptDoublePress(manager, key);
  const std::string label = texts.audioButtons(cue.title());
  binding["label"] = label;
  binding["type"] = "audio";
  binding["target"] = cue.id();
  manager.setConfig(key, std::move(binding));
  return label;
}

// A key without a binding is left unbound, as a double press is only kept beside a command. Any
// answer but "clear" is stored as the type and puts the window back to 500, even if it had been
// set to 700.
void setDoubleTap(ButtonConfigManager& manager, const std::string& key, const std::string& answer) {
  const ActionConfig* current = manager.configFor(key);
  if (!current) return;
  ActionConfig copy = *current;
  if (answer == "clear") {
    copy.erase("double_type");
    copy.erase("tap_window_ms");
  } else {
    copy["double_type"] = answer;
    copy["tap_window_ms"] = "500";
  }
  manager.setConfig(key, std::move(copy));
}

void setTapWindow(ButtonConfigManager& manager, const std::string& key, int ms) {
  const ActionConfig* current = manager.configFor(key);
  if (!current) return;
  ActionConfig copy = *current;
  // The same limits as in tapWindowStartValue(), which would otherwise show another value than the
  // stored one; 1000 is stored as "900".
  copy["tap_window_ms"] = std::to_string(std::clamp(ms, 300, 900));
  manager.setConfig(key, std::move(copy));
}

void clear(ButtonConfigManager& manager, const std::string& key) {
  manager.removeConfig(key);
}

}  // namespace binding_writer

std::vector<SimpleCue> audioCuesOf(const std::vector<SimpleCue>& cues) {
  std::vector<SimpleCue> out;
  for (const auto& cue : cues)
    if (cue.type() == CueType::audio) out.push_back(cue);
  return out;
}

// "a/b.mp3" gives "b.mp3", a path ending in a slash gives an empty string, and a text without a
// slash comes back whole.
std::string pathTail(const std::string& path) {
  const auto at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace corvane
