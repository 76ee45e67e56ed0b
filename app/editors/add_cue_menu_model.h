#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"

namespace corvane {

class AppLocalizations;

// The home screen's callbacks behind the add-cue menu, built anew for every opening. The
// menu calls them without waiting; each owner creates the cell, opens its editor and saves.
struct AddMenuConfig {
  using CellCallback = std::function<void(std::optional<SimpleCue> existingCue, std::optional<int> index)>;
  bool controllerPanelEnabled = false;
  std::function<void()> onPickSoundHubAudio;
  std::function<void()> onPickFileAudio;
  CellCallback onAddWait;
  CellCallback onAddGoto;
  CellCallback onAddVolume;
  std::function<void(CueType)> onAddCommand;
  std::function<void()> onAddPluma;
  std::function<void()> onAddServo;
  std::function<void()> onAddLight;
  std::function<void()> onAddTurnPage;
  std::function<void()> onAddKeyCommand;
  std::function<void()> onAddActDivider;
};

enum class AddMenuAction { pickFileAudio, addStop, addStopPlay, addPause, addGoto, addVolume, addActDivider, addTurnPage };

struct AddMenuTile {
  AddMenuAction action = AddMenuAction::pickFileAudio;
  std::string objectName;   // "addMenuTileFiles", ...
  std::string icon;         // Material Icons ligature
  std::uint32_t colour = 0;
  std::string label;
  std::string info;
  int minHeight = 96;
  int borderRadius = 12;
  bool expand = true;
  bool highlighted = false;
  int iconSize = 26;
  std::optional<int> infoMaxLines = 4;
  int infoSize = 10;
  int labelSize = 12;
  bool showInfoText = true;
};

struct AddMenuSection {
  std::string title;
  std::string subtitle;
  std::optional<std::uint32_t> accent;  // none: a dimmed white
  // Rows of tiles, in order.
  std::vector<std::vector<AddMenuTile>> rows;
};

// The three sections and their eight tiles; the same whatever the controller-panel switch.
std::vector<AddMenuSection> addMenuSections(const AppLocalizations& texts);

// Runs a tile's callback from the configuration (a missing callback does nothing).
void runAddMenuAction(const AddMenuConfig& config, AddMenuAction action);

// The accessibility label of a tile: its label with line breaks as spaces.
std::string addMenuSemanticLabel(const std::string& label);

}  // namespace corvane
