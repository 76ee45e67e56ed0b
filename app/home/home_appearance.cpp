/*
 * Builds what the home screen shows for a cue: an ARGB colour, an icon name and a one-line label.
 * computeCueAppearance switches on the cue's type, leaves the wording of parameter-driven kinds to
 * small text builders, and then appends the locked and delay suffixes. Most builders read the
 * cue's JSON through param and its typed wrappers, which report a missing, null or wrongly typed
 * value as absent so that the builder can choose a default. No state is kept between calls beyond
 * constant tables, and the localised texts pointer in the context must be set, as it is
 * dereferenced without a test.
 */
#include "app/home/home_appearance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/home/home_cell_rules.h"
#include "app/models/cue_rules.h"
#include "app/models/servo_cue_config.h"
#include "app/texts/app_localizations.h"

namespace corvane {
namespace {

// Laid out as 0xAARRGGBB with full alpha, the order hueSaturation takes apart.
constexpr std::uint32_t kRedAccent = 0xFFFF5252;
constexpr std::uint32_t kOrange = 0xFFFF9800;
constexpr std::uint32_t kDeepOrangeAccent = 0xFFFF6E40;
constexpr std::uint32_t kAmber = 0xFFFFC107;
constexpr std::uint32_t kAmber700 = 0xFFFFA000;
constexpr std::uint32_t kAmberAccent = 0xFFFFD740;
constexpr std::uint32_t kDeepPurple = 0xFF673AB7;
constexpr std::uint32_t kDeepPurpleAccent = 0xFF7C4DFF;
constexpr std::uint32_t kTealAccent = 0xFF64FFDA;
constexpr std::uint32_t kStopRed = 0xFFE85D4B;
constexpr std::uint32_t kTurnPage = 0xFF00B894;
constexpr std::uint32_t kKeyCommand = 0xFFFF7675;
constexpr std::uint32_t kActGold = 0xFFFFD700;
constexpr std::uint32_t kVision = 0xFF6C5CE7;
constexpr std::uint32_t kModule = 0xFF7A5DA8;

// The array lives as long as the program, so corvaneKeyByName can hand out pointers into it. The
// size is written by hand: with fewer rows than it says, the rest would be entries with empty
// names.
constexpr std::array<CorvaneKeyInfo, 15> kKeys = {{
    {"pagedown", "Page Down", "⏬"}, {"pageup", "Page Up", "⏫"}, {"right", "Seta →", "→"},
    {"left", "Seta ←", "←"},        {"up", "Seta ↑", "↑"},       {"down", "Seta ↓", "↓"},
    {"space", "Espaço", "␣"},       {"enter", "Enter", "⏎"},     {"escape", "Escape", "⎋"},
    {"tab", "Tab", "⇥"},            {"f5", "F5", "F5"},          {"f11", "F11", "F11"},
    {"home", "Home", "⇱"},          {"end", "End", "⇲"},         {"backspace", "Backspace", "⌫"},
}};

// NaN and infinity become 0 and print as "0.0", so no label ever shows "nan" or "inf".
std::string oneDecimal(double value) {
  if (!std::isfinite(value)) value = 0;
  // A huge value such as 1e100 needs more room than this; snprintf then cuts the text at 63
  // characters instead of writing past the end.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

// The result points into the JSON that moduleParams() returned and is valid only while that object
// lives unchanged. A stored JSON null counts as absent, which lets callers try a second key or a
// default.
const Json* param(const SimpleCue& cue, const char* key) {
  const Json* params = cue.moduleParams();
  if (!params || !params->is_object()) return nullptr;
  const auto it = params->find(key);
  if (it == params->end() || it->is_null()) return nullptr;
  return &*it;
}

// The type is tested first because get<std::string>() throws on any other type. A number stored
// under the key therefore reads as absent, not as its digits.
std::optional<std::string> textParam(const SimpleCue& cue, const char* key) {
  const Json* v = param(cue, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Integers and floats both pass; a number stored as text, such as "50", reads as absent.
std::optional<double> numberParam(const SimpleCue& cue, const char* key) {
  const Json* v = param(cue, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// A stored value written into a label the way it was stored: a text without quotes, a number
// as its digits.
std::string asStored(const Json* v) {
  // A motor cue with no module index thus reads "Motor DC null". lightText tests for absence
  // itself and writes "?" instead.
  if (!v) return "null";
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_float()) return home_rules::decimal(v->get<double>());
  return v->dump();
}

// Keeps two cases apart: a missing or empty id means no target was chosen, while an id without a
// title, or a null title map, gives the invalid-target text.
std::string targetTitle(const SimpleCue& cue, const CueAppearanceContext& ctx) {
  const auto& id = cue.targetId();
  if (!id || id->empty()) return ctx.texts->targetNone();
  if (ctx.titlesById) {
    if (const auto it = ctx.titlesById->find(*id); it != ctx.titlesById->end()) return it->second;
  }
  return ctx.texts->targetInvalid();
}

// Start 0 with end 12.34 gives the range "0s" to "12.3s". An end of 0.01 or less counts as not set
// and is written with the localised word for the end.
std::string trimSuffix(const SimpleCue& cue, const AppLocalizations& t) {
  const double start = cue.startAt();
  const double end = cue.endAt();
  // Written as a negated "greater than" so that NaN also counts as untrimmed.
  if (!(start > 0.01) && !(end > 0.01)) return "";
  const std::string from = start > 0.01 ? oneDecimal(start) + "s" : "0s";
  const std::string to = end > 0.01 ? oneDecimal(end) + "s" : t.cueLabelTrimEnd();
  return t.cueLabelTrim(from, to);
}

// Replaces the whole of out, so it has to run before any suffix is added. A pose detector without
// a group name shares the last branch with unknown instruments.
void visionAppearance(const SimpleCue& cue, CueAppearance& out) {
  const std::string instrument = textParam(cue, "instrument_type").value_or("");
  const std::string group = textParam(cue, "group_name").value_or("");
  if (instrument == "handPower") {
    out = {kAmber, "flash_on", "Vision | ⚡ Potência"};
  } else if (instrument == "wristVolume") {
    out = {kTealAccent, "tune", "Vision | 🎛\xEF\xB8\x8F Volume Knob"};
  } else if (instrument == "poseDetector" && !group.empty()) {
    out = {kDeepPurple, "visibility", "Vision | Poses: " + group};
  } else if (instrument == "invisibleDrum") {
    out = {0xFFE17055, "music_note", "Vision | Bateria Invisível"};
  } else {
    out = {kDeepPurple, "visibility", "Vision | Detector de Poses"};
  }
}

// Module 2, power 79.6 and a duration of 1500 ms give "Motor DC 2 | Forca 80 | 1.5s".
std::string motorText(const SimpleCue& cue) {
  const Json* module = param(cue, "moduleIndex");
  // Parameters may use either spelling of a key; the camel-case one wins when both hold a usable
  // value.
  if (!module) module = param(cue, "module_index");
  const auto power = numberParam(cue, "power");
  std::optional<double> duration = numberParam(cue, "durationMs");
  if (!duration) duration = numberParam(cue, "duration_ms");
  // llround has no defined result for NaN or infinity, so those count as 0, like a missing power.
  const long long powerText = power && std::isfinite(*power) ? std::llround(*power) : 0;
  std::string text = "Motor DC " + asStored(module) + " | Forca " + std::to_string(powerText);
  if (duration && std::isfinite(*duration)) {
    const long long ms = std::llround(*duration);
    // Tested after rounding: 0.4 ms becomes 0 and the duration part is left out.
    if (ms >= 1) text += " | " + oneDecimal(static_cast<double>(ms) / 1000.0) + "s";
  }
  return text;
}

// Module 1, pin 18 and steps of 0 and 90 degrees give "Servo 1 | GPIO 18 | 0° → 90°".
std::string servoText(const SimpleCue& cue) {
  int module = 0;
  int pin = ServoCueConfig::kDefaultPin;
  std::vector<int> angles{ServoStep::defaultStep().angle()};
  // A parameter map the typed reading refuses still gets a label: the defaults.
  const auto config = ServoCueConfig::fromJson(cue.moduleParams());
  if (config.isSuccess()) {
    const ServoCueConfig& c = config.value();
    module = c.moduleIndex();
    pin = c.pin();
    angles.clear();
    for (const ServoStep& s : c.steps()) angles.push_back(s.angle());
    // Keeps at least one angle in the list; without it a configuration with no steps would end the
    // label in a bare separator.
    if (angles.empty()) angles.push_back(ServoStep::defaultStep().angle());
  }
  std::string text = "Servo " + std::to_string(module) + " | GPIO " + std::to_string(pin) + " | ";
  for (std::size_t i = 0; i < angles.size(); ++i) {
    if (i > 0) text += " → ";
    text += std::to_string(angles[i]) + "°";
  }
  return text;
}

// A missing key falls back to Page Down, while a name outside the table is shown as stored, so the
// label still tells what the cue holds.
std::string keyText(const SimpleCue& cue) {
  const std::string name = textParam(cue, "key").value_or("pagedown");
  if (const CorvaneKeyInfo* key = corvaneKeyByName(name)) {
    return "Tecla Remota | " + std::string(key->symbol) + " " + std::string(key->label);
  }
  return "Tecla Remota | " + name;
}

// Mode "colour" with strobeEnabled true, brightness 80 and no duration gives "Luz | Cor + Estrobo
// | 80% | Mantém". Mode "off" returns early and ignores the other parameters.
std::string lightText(const SimpleCue& cue) {
  const std::string mode = textParam(cue, "lightMode").value_or("");
  if (mode == "off") return "Luz | Desligar";
  const Json* strobe = param(cue, "strobeEnabled");
  // Mode "strobe" counts as strobing even when the flag is false. The is_boolean test comes before
  // get<bool>(), which throws on other types.
  const bool isStrobe = (strobe && strobe->is_boolean() && strobe->get<bool>()) || mode == "strobe";
  std::string text = "Luz | ";
  text += (mode == "colour" || mode == "strobe") ? "Cor" : "Branco";
  if (isStrobe) text += " + Estrobo";
  const Json* brightness = param(cue, "brightness");
  text += " | " + (brightness ? asStored(brightness) : std::string("?")) + "% | ";
  const double duration = numberParam(cue, "durationMs").value_or(0);
  // A missing or non-numeric duration was already turned into 0, so it reads as "hold" too.
  text += duration == 0 ? std::string("Mantém") : home_rules::decimal(duration / 1000.0) + "s";
  return text;
}

// 999 gives "999ms" and 1500 gives "1.5s".
std::string delayText(std::int64_t delayMs) {
  if (delayMs < 1000) return std::to_string(delayMs) + "ms";
  return oneDecimal(static_cast<double>(delayMs) / 1000.0) + "s";
}

// Hue in degrees and saturation (HSV) of an ARGB colour.
void hueSaturation(std::uint32_t argb, double& hue, double& saturation) {
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  // Black has a maximum of 0 and would divide by zero.
  saturation = max == 0 ? 0 : delta / max;
  if (delta == 0) {
    // A grey has no hue; 0 stands in, and also avoids dividing by a zero delta.
    hue = 0;
  } else if (max == r) {
    hue = 60.0 * std::fmod((g - b) / delta, 6.0);
  } else if (max == g) {
    hue = 60.0 * ((b - r) / delta + 2.0);
  } else {
    hue = 60.0 * ((r - g) / delta + 4.0);
  }
  // Only the red branch can go negative, when blue exceeds green: 0xFFFF0080 gives about -30,
  // which wraps to 330.
  if (hue < 0) hue += 360.0;
}

}  // namespace

// Built on the first call and kept for the life of the program. It is a copy of kKeys, so its
// elements have other addresses than the pointers corvaneKeyByName returns; compare keys by name.
const std::vector<CorvaneKeyInfo>& corvaneKeys() {
  static const std::vector<CorvaneKeyInfo> keys(kKeys.begin(), kKeys.end());
  return keys;
}

// Matches the exact, case-sensitive name and returns null when there is none.
const CorvaneKeyInfo* corvaneKeyByName(std::string_view name) {
  for (const CorvaneKeyInfo& k : kKeys) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

std::string cleanFileName(std::string_view path) {
  // Shows are moved between machines, so either separator may end the folder part.
  const auto slash = path.find_last_of("\\/");
  // A path that ends in a separator gives an empty name, which the audio label shows as "no file".
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  // The underscore is required and only one prefix goes: "2024.mp3" stays whole and "01_02_x.mp3"
  // becomes "02_x.mp3".
  if (digits > 0 && digits < name.size() && name[digits] == '_') name.remove_prefix(digits + 1);
  return std::string(name);
}

std::optional<std::string> nextPlaylistNameOf(const std::optional<std::string>& nextPlaylistId,
                                              const PlaylistNames& names, const std::string& fallback) {
  if (!nextPlaylistId) return std::nullopt;
  if (const std::string* name = names.find(*nextPlaylistId)) return *name;
  return fallback;
}

// An error outranks the kind. This accent is not always the colour computeCueAppearance picks: a
// pause cue is kStopRed here and kOrange there.
std::uint32_t cueAccentColor(const SimpleCue& cue) {
  if (cue.hasError()) return kRedAccent;
  switch (cue.type()) {
    case CueType::audio: {
      if (const auto& chosen = cue.colorValue()) {
        const auto argb = static_cast<std::uint32_t>(*chosen);
        double hue = 0;
        double saturation = 0;
        hueSaturation(argb, hue, saturation);
        // Hues within 20 degrees of pure red are refused unless pale. 0xFFFF5252 (hue 0,
        // saturation 0.68) falls through to the automatic colour, while 0xFFFFCDD2 (saturation
        // about 0.2) is kept.
        if (saturation < 0.3 || (hue >= 20 && hue <= 340)) return argb;
      }
      return autoColor(cue);
    }
    case CueType::stop:
    case CueType::pause:
    case CueType::stopPlay:
      return kStopRed;
    case CueType::wait:
      return kAmber700;
    case CueType::goto_:
      return kDeepPurpleAccent;
    case CueType::volume:
      return kTealAccent;
    case CueType::vision:
      return kVision;
    case CueType::pluma:
    case CueType::servo:
      return kModule;
    case CueType::turnPage:
      return kTurnPage;
    case CueType::keyCommand:
      return kKeyCommand;
    case CueType::actDivider:
      return kActGold;
    case CueType::unknown:
      return kRedAccent;
    case CueType::light:
      return kAmberAccent;
  }
  // Reached only by a value that matches no enumerator.
  return kRedAccent;
}

std::string formatMillisecondsForDisplay(std::int64_t ms) {
  if (ms < 1) return "0s";
  if (ms < 60'000) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(ms) / 1000.0);
    std::string text = buf;
    // Drops the decimals of whole seconds only: 2000 gives "2s", but 2500 keeps both digits as
    // "2.50s".
    if (text.size() > 3 && text.compare(text.size() - 3, 3, ".00") == 0) text.resize(text.size() - 3);
    return text + "s";
  }
  // Rounds to the nearest second before choosing the unit, so 3,599,500 ms becomes 3600 seconds
  // and reads "1h", not "59m 60s".
  const std::int64_t seconds = (ms + 500) / 1000;
  if (seconds >= 3600) {
    // From one hour up the leftover seconds are dropped: 3930 seconds read "1h 5m".
    const std::int64_t minutes = (seconds % 3600) / 60;
    std::string text = std::to_string(seconds / 3600) + "h";
    if (minutes > 0) text += " " + std::to_string(minutes) + "m";
    return text;
  }
  const std::int64_t rest = seconds % 60;
  std::string text = std::to_string(seconds / 60) + "m";
  if (rest > 0) text += " " + std::to_string(rest) + "s";
  return text;
}

// Each known kind assigns out as a whole, so suffixes must come after that assignment. Their order
// is trim or fade first, then locked, then delay.
CueAppearance computeCueAppearance(const SimpleCue& cue, const CueAppearanceContext& ctx) {
  const AppLocalizations& t = *ctx.texts;
  CueAppearance out;
  switch (cue.type()) {
    case CueType::audio: {
      const std::string file = cleanFileName(cue.path());
      out = {cueAccentColor(cue), "audiotrack", file.empty() ? t.cueLabelAudioNoFile() : t.cueLabelAudio(file)};
      out.text += trimSuffix(cue, t);
      break;
    }
    case CueType::stop:
      out = {kStopRed, "stop_circle_outlined", cue.targetAll() ? t.cueLabelStopAll() : t.cueLabelStop(targetTitle(cue, ctx))};
      break;
    case CueType::pause: {
      std::string text;
      // "All" outranks a list of targets, and the list outranks the single target id. Any
      // non-empty list is shown as a count, even with one entry; stopPlay follows the same order.
      if (cue.targetAll()) {
        text = t.cueLabelPauseAll();
      } else if (cue.targetIds().empty()) {
        text = t.cueLabelPause(targetTitle(cue, ctx));
      } else {
        text = t.cueLabelPauseTargets(static_cast<std::int64_t>(cue.targetIds().size()));
      }
      out = {kOrange, "pause_circle_outline", text};
      break;
    }
    case CueType::stopPlay: {
      std::string text;
      if (cue.targetAll()) {
        text = t.cueLabelStopPlayAll();
      } else if (cue.targetIds().empty()) {
        text = t.cueLabelStopPlay(targetTitle(cue, ctx));
      } else {
        text = t.cueLabelStopPlayTargets(static_cast<std::int64_t>(cue.targetIds().size()));
      }
      if (cue.fadeOut() > 0) text += t.cueLabelFade(oneDecimal(cue.fadeOut()));
      out = {kDeepOrangeAccent, "skip_next", text};
      break;
    }
    case CueType::wait:
      out = {kAmber700, "hourglass_empty", t.cueLabelWait(formatMillisecondsForDisplay(cue.delayMs()))};
      break;
    case CueType::goto_:
      out = {kDeepPurpleAccent, "redo", t.cueLabelGoTo(targetTitle(cue, ctx))};
      break;
    case CueType::volume: {
      // Guards llround against NaN and infinity; a volume of 0.756 shows as 76.
      const double v = std::isfinite(cue.volume()) ? cue.volume() : 0;
      out = {kTealAccent, "volume_up", t.cueLabelMasterFader(std::llround(v * 100), oneDecimal(cue.fadeOut()))};
      break;
    }
    case CueType::vision:
      visionAppearance(cue, out);
      break;
    case CueType::pluma:
      out = {cueAccentColor(cue), "air", motorText(cue)};
      break;
    case CueType::servo:
      out = {cueAccentColor(cue), "precision_manufacturing", servoText(cue)};
      break;
    case CueType::turnPage: {
      // Calling an empty std::function throws, hence the test. The lookup runs for turn-page cues
      // alone, and no name selects the last-playlist label.
      const auto next = ctx.nextPlaylistName ? ctx.nextPlaylistName() : std::nullopt;
      out = {kTurnPage, "auto_stories", next ? t.cueLabelTurnPage(*next) : t.cueLabelTurnPageLast()};
      break;
    }
    case CueType::keyCommand:
      out = {kKeyCommand, "keyboard", keyText(cue)};
      break;
    case CueType::actDivider:
      out = {kActGold, "theater_comedy", t.cueLabelActDivider()};
      break;
    case CueType::unknown: {
      const auto& raw = cue.rawType();
      // Shows the stored type name after the question mark, so that an unrecognised cue can still
      // be identified.
      out = {kRedAccent, "help_outline", raw && !raw->empty() ? "? " + *raw : std::string("?")};
      break;
    }
    case CueType::light:
      out = {cueAccentColor(cue), "lightbulb_outline", lightText(cue)};
      break;
  }
  if (cue.isLocked()) out.text += t.cueLabelLocked();
  // A wait cue already has its delay as the main label, so it is excluded here to keep the time
  // from appearing twice.
  if (cue.delayMs() > 0 && cue.type() != CueType::wait) out.text += t.cueLabelDelay(delayText(cue.delayMs()));
  return out;
}

}  // namespace corvane
