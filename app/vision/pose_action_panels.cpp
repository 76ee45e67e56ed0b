/*
 * Holds the editing state behind the action panels and turns it back into a PoseAction. A model
 * copies its fields from the action it is opened on, takes edits through its setters, and merges
 * the outcome into the parent's latest action in applyTo. The module model does the most work: it
 * keeps parameters in one common form, with speed as a percentage, and translates to and from the
 * shape a module kind uses. The constructor and applyTo are therefore two halves of one conversion
 * and must stay in step.
 */
#include "app/vision/pose_action_panels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace corvane {

namespace {

// Material colours of the kinds.
constexpr std::uint32_t kYellow = 0xFFFFEB3B;
constexpr std::uint32_t kBlue = 0xFF2196F3;
constexpr std::uint32_t kCyan = 0xFF00BCD4;
constexpr std::uint32_t kOrange = 0xFFFF9800;
constexpr std::uint32_t kPink = 0xFFE91E63;
constexpr std::uint32_t kGreen = 0xFF4CAF50;
constexpr std::uint32_t kAmber = 0xFFFFC107;

constexpr int kDefaultRepeats = 1;
constexpr double kDefaultSpeed = 75.0;
constexpr double kDefaultDurationMs = 3000;
constexpr int kDefaultPosition = 50;
constexpr int kDefaultAngle = 90;
// Used when a servo action holds no numeric speed. Picking the servo kind stores 75, so this
// mainly serves actions opened without one.
constexpr int kDefaultServoStageSpeed = 50;

// The result points into the object, so it must not be kept across a change to that object. A
// value that is not an object has no members and gives null.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A value of the wrong type counts as missing, which lets callers fall back to a default instead
// of throwing.
std::optional<double> numberAt(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundedInt(double value) { return static_cast<std::int64_t>(std::llround(value)); }

}  // namespace

// The five flags at the end of a row are repeats, speed, duration, position and angle, in that
// order. They choose both the controls on show and the defaults stored by pickKind. The table is
// built once and lives until the program ends, so pointers to its rows stay valid.
const std::vector<ModuleOption>& moduleOptions() {
  static const std::vector<ModuleOption> options = {
      {"sino", "Sino", "notifications_active", kYellow, {"click", "lock"}, "click", true, false, false, false, false},
      {"carretel", "Carretel", "restore", kBlue, {"forward", "backward", "stop"}, "forward", false, true, true, false, false},
      {"agua", "Agua", "water_drop", kCyan, {"forward", "backward", "stop"}, "forward", false, true, true, false, false},
      {"velocimetro", "Velocimetro", "speed", kOrange, {"set_position"}, "set_position", false, false, false, true, false},
      {"retrato", "Retrato", "portrait", kPink, {"reveal", "hide"}, "reveal", false, false, false, false, false},
      {"toc", "TOC", "touch_app", kGreen, {"tap", "double_tap", "hold"}, "tap", false, false, false, false, false},
      {"servo", "Servo", "rotate_right", kAmber, {"servo_go"}, "servo_go", false, true, false, false, true},
  };
  return options;
}

const ModuleOption* findModuleOption(const std::string& key) {
  for (const auto& option : moduleOptions()) {
    if (option.key == key) return &option;
  }
  return nullptr;
}

std::string moduleCommandLabel(const std::string& command) {
  static const std::vector<std::pair<std::string, std::string>> labels = {
      {"click", "Bater"},   {"lock", "Travar"},      {"forward", "Frente"}, {"backward", "Tras"},
      {"stop", "Parar"},    {"set_position", "Posicao"}, {"reveal", "Revelar"}, {"hide", "Esconder"},
      {"tap", "Toque"},     {"double_tap", "Duplo"}, {"hold", "Segurar"},  {"servo_go", "Mover"},
  };
  for (const auto& [key, label] : labels) {
    if (key == command) return label;
  }
  return command;
}

std::string moduleDurationText(double milliseconds) {
  const double seconds = milliseconds / 1000;
  if (seconds < 60) return oneDecimal(seconds) + "s";
  // The cast drops the part minute while the remainder is rounded on its own, which is how the
  // remainder can reach 60.
  auto minutes = static_cast<std::int64_t>(seconds / 60);
  auto rest = roundedInt(std::fmod(seconds, 60));
  // 119.6 s is 2m, not "1m 60s".
  if (rest == 60) {
    ++minutes;
    rest = 0;
  }
  if (rest != 0) return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
  return std::to_string(minutes) + "m";
}

// ---- module ----

ModuleActionModel::ModuleActionModel(const PoseAction& action)
    : _moduleType(action.moduleType),
      _moduleTarget(action.moduleTarget),
      _command(action.moduleCommand.value_or("click")),
      _params(Json::object()),
      _controlMode(action.moduleControlMode) {
  // Text that does not parse, or parses to something other than an object, leaves the parameters
  // empty, and the getters then show their defaults.
  if (action.moduleParams) {
    auto parsed = json::parse(*action.moduleParams);
    if (parsed && parsed->is_object()) _params = std::move(*parsed);
  }
  if (const Json* motor = member(_params, "realtime_motor"); motor && motor->is_string()) {
    _realtimeMotor = motor->get<std::string>();
  }
  if (const Json* direction = member(_params, "realtime_direction"); direction && direction->is_number_integer()) {
    _realtimeDirection = direction->get<int>();
  }
  // A stored fraction (as the water kind writes it) comes back as a percentage.
  if (auto speed = numberAt(_params, "speed"); speed && *speed >= 0 && *speed <= 1) {
    // A stored 0.75 becomes 75. This runs before the reel and servo values are copied in, so
    // those, already percentages, are not scaled.
    _params["speed"] = *speed * 100;
  }
  // The reel and servo kinds send their speed and angle under other names; read them back
  // so the next edit of any control does not put the defaults in their place.
  if (_moduleType == "carretel" && !member(_params, "speed")) {
    if (auto force = numberAt(_params, "force_percent")) _params["speed"] = *force;
  }
  if (_moduleType == "servo") {
    const Json* stages = member(_params, "stages");
    // Only the first stage is read, matching the single stage that applyTo writes. Values already
    // present under the plain names win over those in the stage.
    if (stages && stages->is_array() && !stages->empty() && stages->front().is_object()) {
      const Json stage = stages->front();  // a copy: writing to _params moves its entries
      if (!member(_params, "angle")) {
        if (auto angle = numberAt(stage, "angle")) _params["angle"] = roundedInt(*angle);
      }
      if (!member(_params, "speed")) {
        if (auto speed = numberAt(stage, "speed")) _params["speed"] = *speed;
      }
    }
  }
}

const ModuleOption* ModuleActionModel::option() const {
  return _moduleType ? findModuleOption(*_moduleType) : nullptr;
}

// An unknown key changes nothing. A known one replaces the parameters completely, so no setting of
// the previous kind is sent to the new one; the target is kept. Defaults are stored at once, so a
// control the user never touches still has its value sent.
void ModuleActionModel::pickKind(const std::string& key) {
  const ModuleOption* kind = findModuleOption(key);
  if (!kind) return;
  _moduleType = key;
  _command = kind->defaultCommand;
  _params = Json::object();
  if (kind->repeats) _params["repeats"] = kDefaultRepeats;
  if (kind->speed) _params["speed"] = kDefaultSpeed;
  if (kind->duration) _params["duration_ms"] = static_cast<std::int64_t>(kDefaultDurationMs);
  if (kind->position) _params["position"] = kDefaultPosition;
  if (kind->angle) _params["angle"] = kDefaultAngle;
  // Only the reel offers the mode cards: another kind left in real time could never leave it.
  if (key != "carretel") _controlMode = kSingleShot;
}

// A command other than raw power is left alone, so pressing this card twice does not lose the
// chosen chip.
void ModuleActionModel::chooseSingleShot() {
  _controlMode = kSingleShot;
  // Back from real time the raw-power command matches no chip: the kind's default does.
  if (_command == kRawPower) {
    if (const ModuleOption* kind = option()) _command = kind->defaultCommand;
  }
}

// Mode and command change together, because raw power belongs to real time only and
// chooseSingleShot looks for it on the way back.
void ModuleActionModel::chooseRealtime() {
  _controlMode = kRealtime;
  _command = kRawPower;
}

void ModuleActionModel::pickMotor(const std::string& motor) { _realtimeMotor = motor; }
// Only the sign counts: -5 becomes -1, and 0 becomes 1.
void ModuleActionModel::pickDirection(int direction) { _realtimeDirection = direction < 0 ? -1 : 1; }
void ModuleActionModel::pickCommand(const std::string& command) { _command = command; }
void ModuleActionModel::setRepeats(int repeats) { _params["repeats"] = repeats; }
// Kept as a percentage for every kind; applyTo converts it where a kind needs something else.
void ModuleActionModel::setSpeed(double percent) { _params["speed"] = static_cast<double>(percent); }
void ModuleActionModel::setDurationMs(double milliseconds) { _params["duration_ms"] = roundedInt(milliseconds); }
void ModuleActionModel::setPosition(double percent) { _params["position"] = roundedInt(percent); }
void ModuleActionModel::setAngle(double degrees) { _params["angle"] = roundedInt(degrees); }

void ModuleActionModel::setTarget(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Finding nothing covers both empty text and text made of white space alone.
  if (first == std::string::npos) {
    _moduleTarget.reset();
    return;
  }
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  // For " rope 1 " first is 1 and last is 6, so six characters are kept: "rope 1".
  _moduleTarget = text.substr(first, last - first + 1);
}

bool ModuleActionModel::showsModeCards() const { return _moduleType == "carretel"; }
bool ModuleActionModel::showsCommandChips() const {
  const ModuleOption* kind = option();
  // A single command leaves nothing to choose, so velocimetro and servo show no chips.
  return kind && !isRealtime() && kind->commands.size() > 1;
}
bool ModuleActionModel::showsRepeats() const {
  const ModuleOption* kind = option();
  return kind && !isRealtime() && kind->repeats && _command != "lock";
}
bool ModuleActionModel::showsSpeed() const {
  const ModuleOption* kind = option();
  return kind && !isRealtime() && kind->speed;
}
bool ModuleActionModel::showsDuration() const {
  const ModuleOption* kind = option();
  // Hiding the control does not remove the value: a stopped reel or water module still gets the
  // stored duration from applyTo.
  return kind && !isRealtime() && kind->duration && _command != "stop";
}
bool ModuleActionModel::showsPosition() const {
  const ModuleOption* kind = option();
  // Real time is not tested, since picking any kind with a position or an angle already returns to
  // single shot.
  return kind && kind->position;
}
bool ModuleActionModel::showsAngle() const {
  const ModuleOption* kind = option();
  return kind && kind->angle;
}

// Read as a double and then rounded, so a stored 2.6 shows as 3 instead of being refused.
int ModuleActionModel::repeats() const {
  return static_cast<int>(roundedInt(numberAt(_params, "repeats").value_or(kDefaultRepeats)));
}
double ModuleActionModel::speed() const { return numberAt(_params, "speed").value_or(kDefaultSpeed); }
double ModuleActionModel::durationMs() const { return numberAt(_params, "duration_ms").value_or(kDefaultDurationMs); }
int ModuleActionModel::position() const {
  return static_cast<int>(roundedInt(numberAt(_params, "position").value_or(kDefaultPosition)));
}
int ModuleActionModel::angle() const {
  return static_cast<int>(roundedInt(numberAt(_params, "angle").value_or(kDefaultAngle)));
}

// Builds the command and parameters for the current mode and kind, then places them in a copy of
// the latest action, so edits made outside this panel survive. Real time is tested first;
// otherwise a reel in that mode would get its single-shot parameters.
PoseAction ModuleActionModel::applyTo(const PoseAction& latest) const {
  std::string command;
  Json params = Json::object();
  if (isRealtime()) {
    command = kRawPower;
    // Starts from the stored parameters so that speed and duration survive a spell in real time.
    // The two keys added next are the ones the constructor reads back.
    params = _params;
    params["realtime_motor"] = _realtimeMotor;
    params["realtime_direction"] = _realtimeDirection;
  } else if (_moduleType == "servo") {
    command = "servo_go";
    params["action"] = "sequence";
    params["zero_angle"] = 90;
    params["servo_id"] = "s0";
    // Angle and speed travel inside a stage and not at the top level, which is why the constructor
    // has to unpack the first stage on reopening.
    Json stage = Json::object();
    stage["angle"] = roundedInt(numberAt(_params, "angle").value_or(kDefaultAngle));
    stage["speed"] = roundedInt(numberAt(_params, "speed").value_or(kDefaultServoStageSpeed));
    stage["wait_after_ms"] = 0;
    stage["profile"] = 0;
    params["stages"] = Json::array({stage});
  } else if (_moduleType == "carretel") {
    command = _command;
    params["action"] = _command;
    // Only "forward" gives 1; "backward" and "stop" both carry -1.
    params["direction"] = _command == "forward" ? 1 : -1;
    // The reel takes its percentage under this name, and the constructor copies it back to
    // "speed".
    params["force_percent"] = static_cast<double>(speed());
    params["duration_ms"] = roundedInt(durationMs());
    params["use_ramp_up"] = true;
    params["use_ramp_down"] = true;
    params["motor"] = "A";
  } else if (_moduleType == "agua") {
    command = _command;
    params["action"] = _command;
    // Water takes a fraction: 75 is sent as 0.75 and turned back into 75 when the action is
    // reopened.
    params["speed"] = speed() / 100;
    params["duration_ms"] = roundedInt(durationMs());
    params["hold_mode"] = false;
  } else {
    command = _command;
    params["action"] = _command;
    for (auto it = _params.begin(); it != _params.end(); ++it) params[it.key()] = it.value();
  }
  PoseAction next = latest;
  next.moduleType = _moduleType;
  next.moduleTarget = _moduleTarget;
  next.moduleCommand = command;
  next.moduleParams = json::dump(params);
  next.moduleControlMode = _controlMode;
  return next;
}

// ---- stop ----

PoseAction StopActionModel::applyTo(const PoseAction& latest) const {
  PoseAction next = latest;
  next.stopAll = _stopAll;
  next.stopFadeOut = _fadeOut;
  return next;
}

// ---- volume ----

const std::vector<int>& VolumeActionModel::chipPercents() {
  static const std::vector<int> chips = {1, 2, 5, 10, 15, 20, 25};
  return chips;
}

void VolumeActionModel::raise() {
  if (_delta <= 0) _delta = kDefaultDelta;
}

// The mirror of raise: 0.2 becomes -0.05, while -0.2 stays.
void VolumeActionModel::lower() {
  if (_delta >= 0) _delta = -kDefaultDelta;
}

// The sign of the argument is dropped. A current step of 0 counts as lowering here, so a size of
// 0.1 then gives -0.1.
void VolumeActionModel::setMagnitude(double magnitude) {
  const double size = std::fabs(magnitude);
  _delta = _delta > 0 ? size : -size;
}

PoseAction VolumeActionModel::applyTo(const PoseAction& latest) const {
  PoseAction next = latest;
  next.volumeDelta = _delta;
  return next;
}

std::string VolumeActionModel::figureText() const {
  return std::string(_delta > 0 ? "+" : "") + std::to_string(roundedInt(_delta * 100)) + "%";
}

int VolumeActionModel::magnitudePercent() const { return static_cast<int>(roundedInt(std::fabs(_delta) * 100)); }

double VolumeActionModel::sliderMagnitude() const {
  // A stored step of 0.4 sits at the slider's end, 0.25, and one of 0 at its start, 0.01.
  return std::clamp(std::fabs(_delta), kMinMagnitude, kMaxMagnitude);
}

// ---- execute cue ----

std::string cueTypeIconName(CueType type) {
  switch (type) {
    case CueType::audio: return "music_note";
    case CueType::stop: return "stop";
    case CueType::pause: return "pause";
    case CueType::stopPlay: return "skip_next";
    case CueType::wait: return "hourglass_empty";
    case CueType::goto_: return "redo";
    case CueType::volume: return "volume_up";
    case CueType::vision: return "visibility";
    case CueType::pluma: return "air";
    case CueType::servo: return "precision_manufacturing";
    case CueType::turnPage: return "menu_book";
    case CueType::keyCommand: return "keyboard";
    case CueType::actDivider: return "theater_comedy";
    case CueType::unknown: return "help_outline";
    case CueType::light: return "lightbulb";
  }
  return "help_outline";
}

// None and an empty list both lead to the empty warning, which is why failLoad can pass an empty
// list. The selection from the opened action is kept, even if its index is not in the loaded list.
void ExecuteCueModel::finishLoad(std::optional<std::vector<SimpleCue>> cues) {
  _cues = std::move(cues);
  _loading = false;
}

bool ExecuteCueModel::select(std::size_t position) {
  // Also refuses a tap before the list has arrived, leaving the selection as it was.
  if (!_cues || position >= _cues->size()) return false;
  const SimpleCue& cue = (*_cues)[position];
  _selectedIndex = static_cast<std::int64_t>(position);
  // An untitled cue gets a stored name, so position 2 saves "Cue #3" and the action's label has
  // text to show.
  _selectedTitle = cue.title().empty() ? "Cue #" + std::to_string(position + 1) : cue.title();
  return true;
}

// With nothing selected both fields are written as none, so an action opened without a cue stays
// without one.
PoseAction ExecuteCueModel::applyTo(const PoseAction& latest) const {
  PoseAction next = latest;
  next.targetCueIndex = _selectedIndex;
  next.targetCueTitle = _selectedTitle;
  return next;
}

std::string ExecuteCueModel::bannerText() const {
  // Both halves are needed: an action may carry an index without a title.
  if (!_selectedIndex || !_selectedTitle) return {};
  return "#" + std::to_string(*_selectedIndex + 1) + " — " + *_selectedTitle;
}

std::vector<CueRowText> ExecuteCueModel::rows() const {
  std::vector<CueRowText> rows;
  if (!_cues) return rows;
  rows.reserve(_cues->size());
  for (std::size_t i = 0; i < _cues->size(); ++i) {
    const SimpleCue& cue = (*_cues)[i];
    CueRowText row;
    // This placeholder is for display only; select stores a numbered name instead.
    row.title = cue.title().empty() ? "(sem titulo)" : cue.title();
    std::string type(cueTypeName(cue.type()));
    // The cast to unsigned char is required, as toupper is undefined for negative values other
    // than EOF.
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    row.detail = type;
    if (!cue.subtitle().empty()) row.detail += " — " + cue.subtitle();
    row.number = "#" + std::to_string(i + 1);
    row.icon = cueTypeIconName(cue.type());
    // Compares by position, so an index outside the list marks no row.
    row.selected = _selectedIndex && *_selectedIndex == static_cast<std::int64_t>(i);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace corvane
