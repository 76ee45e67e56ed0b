#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/input/action_config.h"
#include "app/models/simple_cue.h"

namespace corvane {

class AppLocalizations;
class ButtonConfigManager;

// The name of a button key on the buttons page: "Control Button 3", "Key 32", else the key.
std::string buttonKeyLabel(const std::string& key, const AppLocalizations& texts);

// The icon (Material ligature) and colour (ARGB) that mark a binding's type.
struct CommandIcon {
  std::string icon;
  std::uint32_t argb = 0;
};
CommandIcon commandIconFor(const std::string& type);

// The text of a double-press action.
std::string doubleTapLabel(const std::string& doubleType, const AppLocalizations& texts);

// The label a command writes into its binding (in the active language at writing time).
// `targetTitle` is the chosen cue's title for "goto" and "audio".
std::string commandLabel(const std::string& type, const std::string& targetTitle, const AppLocalizations& texts);

// The keys of the map in ascending string order ("ws:10" before "ws:2").
std::vector<std::string> sortedButtonKeys(const ButtonConfigManager& manager);

// The window a binding's second press may come in, as the editor opens it: the stored value,
// 500 when missing or not a number, clamped to 300..900.
int tapWindowStartValue(const ActionConfig& binding);
// "0.5 s".
std::string tapWindowSecondsLabel(int ms);

// The writers of the binding editor. Each changes the manager's map only; the caller saves.
namespace binding_writer {
// Replaces the key's binding with the command (keeping its double press). GO, STOP and BACK
// are exclusive: every other key bound to the same type loses its binding. `target` is the
// chosen cue for "goto". Returns the label written.
std::string assignCommand(ButtonConfigManager& manager, const std::string& key, const std::string& type,
                          const std::optional<SimpleCue>& target, const AppLocalizations& texts);
std::string assignAudio(ButtonConfigManager& manager, const std::string& key, const SimpleCue& cue,
                        const AppLocalizations& texts);
// "clear" removes the double press; any other answer sets it with a 500 ms window.
void setDoubleTap(ButtonConfigManager& manager, const std::string& key, const std::string& answer);
void setTapWindow(ButtonConfigManager& manager, const std::string& key, int ms);
void clear(ButtonConfigManager& manager, const std::string& key);
}  // namespace binding_writer

// The audio cues of a list, and the file name part of a path (after the last "/").
std::vector<SimpleCue> audioCuesOf(const std::vector<SimpleCue>& cues);
std::string pathTail(const std::string& path);

}  // namespace corvane
