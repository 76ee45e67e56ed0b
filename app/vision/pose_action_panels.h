#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"
#include "app/vision/pose_action.h"
#include "base/json.h"

namespace corvane {

// The state of the panels that edit a pose's action (module, stop, volume, execute cue).
// Each starts from the action it is opened on and changes only by the user's edits;
// `applyTo` writes the panel's own fields into the latest action the parent holds and
// leaves every other field as it is there.

// ---- module commands ----

struct ModuleOption {
  std::string key;
  std::string label;
  std::string icon;
  std::uint32_t colour;
  std::vector<std::string> commands;
  std::string defaultCommand;
  bool repeats = false;
  bool speed = false;
  bool duration = false;
  bool position = false;
  bool angle = false;
};

// The kinds of effect module, in the order of their chips.
const std::vector<ModuleOption>& moduleOptions();
const ModuleOption* findModuleOption(const std::string& key);
// "Frente" for forward; an unknown key unchanged.
std::string moduleCommandLabel(const std::string& command);
// 3000 -> "3.0s", 90000 -> "1m 30s", 600000 -> "10m".
std::string moduleDurationText(double milliseconds);

class ModuleActionModel {
 public:
  static constexpr const char* kSingleShot = "singleShot";
  static constexpr const char* kRealtime = "realtime";
  static constexpr const char* kRawPower = "set_raw_power";

  explicit ModuleActionModel(const PoseAction& action);

  void pickKind(const std::string& key);
  void chooseSingleShot();
  void chooseRealtime();
  void pickMotor(const std::string& motor);
  void pickDirection(int direction);
  void pickCommand(const std::string& command);
  void setRepeats(int repeats);
  void setSpeed(double percent);
  void setDurationMs(double milliseconds);
  void setPosition(double percent);
  void setAngle(double degrees);
  // Surrounding white space dropped; empty clears the target.
  void setTarget(const std::string& text);

  // `latest` with the five module fields replaced.
  PoseAction applyTo(const PoseAction& latest) const;

  const std::optional<std::string>& moduleType() const { return _moduleType; }
  const std::optional<std::string>& moduleTarget() const { return _moduleTarget; }
  const std::string& command() const { return _command; }
  const Json& params() const { return _params; }
  const std::string& controlMode() const { return _controlMode; }
  const std::string& realtimeMotor() const { return _realtimeMotor; }
  int realtimeDirection() const { return _realtimeDirection; }
  bool isRealtime() const { return _controlMode == kRealtime; }
  // The chosen kind's record; none for no kind or a kind outside the table.
  const ModuleOption* option() const;

  // What the panel offers below the kind chips.
  bool showsKindWarning() const { return !_moduleType; }
  bool showsModeCards() const;
  bool showsCommandChips() const;
  bool showsRepeats() const;
  bool showsSpeed() const;
  bool showsDuration() const;
  bool showsPosition() const;
  bool showsAngle() const;

  // The displayed values (the defaults when a key is missing).
  int repeats() const;
  double speed() const;
  double durationMs() const;
  int position() const;
  int angle() const;

 private:
  std::optional<std::string> _moduleType;
  std::optional<std::string> _moduleTarget;
  std::string _command;
  Json _params;
  std::string _controlMode;
  std::string _realtimeMotor = "A";
  int _realtimeDirection = 1;
};

// ---- stop ----

class StopActionModel {
 public:
  explicit StopActionModel(const PoseAction& action) : _stopAll(action.stopAll), _fadeOut(action.stopFadeOut) {}
  void setStopAll(bool stopAll) { _stopAll = stopAll; }
  void setFadeOut(double seconds) { _fadeOut = seconds; }
  PoseAction applyTo(const PoseAction& latest) const;

  bool stopAll() const { return _stopAll; }
  double fadeOut() const { return _fadeOut; }
  // "2.5s"
  std::string fadeText() const { return oneDecimal(_fadeOut) + "s"; }
  bool showsImmediateNote() const { return _fadeOut == 0; }

 private:
  bool _stopAll;
  double _fadeOut;
};

// ---- volume ----

class VolumeActionModel {
 public:
  static constexpr double kDefaultDelta = 0.05;
  static constexpr double kMinMagnitude = 0.01;
  static constexpr double kMaxMagnitude = 0.25;
  // The quick chips, in percent.
  static const std::vector<int>& chipPercents();

  explicit VolumeActionModel(const PoseAction& action) : _delta(action.volumeDelta.value_or(kDefaultDelta)) {}
  void raise();
  void lower();
  // Sets the size of the step with the sign of the current direction.
  void setMagnitude(double magnitude);
  PoseAction applyTo(const PoseAction& latest) const;

  double delta() const { return _delta; }
  bool isRaising() const { return _delta > 0; }
  bool isLowering() const { return _delta < 0; }
  // "+5%", "-10%", "0%"
  std::string figureText() const;
  int magnitudePercent() const;
  // The slider's place for the stored magnitude, held inside the slider's range; the stored
  // value is not changed by showing it.
  double sliderMagnitude() const;

 private:
  double _delta;
};

// ---- execute cue ----

struct CueRowText {
  std::string title;   // the cue's title or "(sem titulo)"
  std::string detail;  // "AUDIO — subtitle"
  std::string number;  // "#3"
  std::string icon;
  bool selected = false;
};

// The Material icon of a cue type's row.
std::string cueTypeIconName(CueType type);

class ExecuteCueModel {
 public:
  explicit ExecuteCueModel(const PoseAction& action)
      : _selectedIndex(action.targetCueIndex), _selectedTitle(action.targetCueTitle) {}

  // The one load at opening: its result (none: no stored list), or a failure.
  void finishLoad(std::optional<std::vector<SimpleCue>> cues);
  void failLoad() { finishLoad(std::vector<SimpleCue>{}); }
  // A row was tapped; false for a position outside the list.
  bool select(std::size_t position);
  PoseAction applyTo(const PoseAction& latest) const;

  bool isLoading() const { return _loading; }
  bool showsEmptyWarning() const { return !_loading && (!_cues || _cues->empty()); }
  bool showsList() const { return !_loading && !showsEmptyWarning(); }
  bool showsBanner() const { return showsList() && _selectedIndex && _selectedTitle; }
  bool showsPickNote() const { return showsList() && !_selectedIndex; }
  // "#3 — Title"
  std::string bannerText() const;
  std::vector<CueRowText> rows() const;

  const std::optional<std::int64_t>& selectedIndex() const { return _selectedIndex; }
  const std::optional<std::string>& selectedTitle() const { return _selectedTitle; }

 private:
  std::optional<std::vector<SimpleCue>> _cues;
  bool _loading = true;
  std::optional<std::int64_t> _selectedIndex;
  std::optional<std::string> _selectedTitle;
};

}  // namespace corvane
