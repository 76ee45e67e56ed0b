/*
 * Translates a light cue's JSON into the lamp's data points. The input is first normalized on a
 * copy, then its mode picks one of three shapes: off, a steady light, or a two-step scene for
 * strobe. Percentages are scaled by ten on the way, and a value that is out of range or mistyped
 * throws before any map is built.
 */
#include "app/devices/light_config.h"

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/devices/device_error.h"

namespace corvane {

namespace {

[[noreturn]] void invalid(const char* text) { throw DeviceError(DeviceErrorKind::format, text); }

constexpr const char* kBadValue = "Valor de luz inválido.";

// An integer of the given range, or the value refused.
int intIn(const Json& config, const char* key, int low, int high) {
  const auto it = config.find(key);
  if (it == config.end() || !it->is_number_integer()) invalid(kBadValue);
  // The range is tested in 64 bits before narrowing; 4294967301 would otherwise become 5 and pass.
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) invalid(kBadValue);
  return static_cast<int>(value);
}

std::optional<int> optionalIntIn(const Json& config, const char* key, int low, int high) {
  const auto it = config.find(key);
  // Null counts as absent, but a present value of the wrong type is refused, not defaulted.
  if (it == config.end() || it->is_null()) return std::nullopt;
  return intIn(config, key, low, high);
}

std::string textOr(const Json& config, const char* key) {
  const auto it = config.find(key);
  return it != config.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string lightHex(int value, int width) {
  static const char* digits = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(width), '0');
  unsigned v = static_cast<unsigned>(value);
  // Fills from the right: 1000 at width 4 gives "03e8". Digits beyond the width are dropped, so
  // callers must pass a width that fits.
  for (int i = width - 1; i >= 0 && v > 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 0xF];
  return out;
}

bool isStrobeLightConfig(const Json* config) {
  if (!config || !config->is_object()) return false;
  const auto strobe = config->find("strobeEnabled");
  if (strobe != config->end() && strobe->is_boolean() && strobe->get<bool>()) return true;
  const auto mode = config->find("lightMode");
  return mode != config->end() && mode->is_string() && mode->get<std::string>() == "strobe";
}

Json normalizeLightConfig(const Json* config) {
  Json copy = (config && config->is_object()) ? *config : Json::object();
  // The "strobe" mode wins over an explicit strobeEnabled of false.
  if (textOr(copy, "lightMode") == "strobe") {
    copy["lightMode"] = "colour";
    copy["strobeEnabled"] = true;
  }
  // A null speed counts as none and can be replaced by the default.
  if (const auto it = copy.find("strobeSpeed"); it != copy.end() && !it->is_null()) return copy;
  if (isStrobeLightConfig(config)) copy["strobeSpeed"] = 97;
  return copy;
}

Json lightConfigToDataPoints(const Json& input) {
  const Json c = normalizeLightConfig(&input);
  const std::string mode = textOr(c, "lightMode");
  // Off returns before the other fields are read, so a bad brightness does not stop a light from
  // being turned off.
  if (mode == "off") return Json{{"20", false}};
  if (mode != "white" && mode != "colour") invalid("Ação de luz inválida.");
  const bool white = mode == "white";
  const int v = intIn(c, "brightness", 1, 100) * 10;
  bool strobe = false;
  if (const auto it = c.find("strobeEnabled"); it != c.end()) {
    // Unlike saturation or depth, a null here is refused, because only an absent key means no
    // strobe.
    if (!it->is_boolean()) invalid("Efeito de luz inválido.");
    strobe = it->get<bool>();
  }
  const int t = white ? intIn(c, "temperature", 0, 100) * 10 : 0;
  int h = 0;
  int s = 0;
  if (!white) {
    h = intIn(c, "hue", 0, 360);
    s = optionalIntIn(c, "saturation", 0, 100).value_or(100) * 10;
  }
  if (!strobe) {
    if (white) return Json{{"20", true}, {"21", "white"}, {"22", v}, {"23", t}};
    // Hue 120, saturation 100 and brightness 50 become 120, 1000 and 500, hence "007803e801f4".
    return Json{{"20", true}, {"21", "colour"}, {"24", lightHex(h, 4) + lightHex(s, 4) + lightHex(v, 4)}};
  }
  const int speed = intIn(c, "strobeSpeed", 40, 100);
  const int depth = optionalIntIn(c, "strobeDepth", 1, 100).value_or(100);
  // The dim step keeps the share that depth leaves: brightness 80 gives v = 800, and depth 40
  // leaves 60 percent, 480. The default depth of 100 gives 0, fully dark.
  const int low = static_cast<int>(std::round((100 - depth) * v / 100.0));
  const std::string sp = lightHex(speed, 2);
  // One step of the scene. The level goes in the third four-digit field for colour and in the
  // fourth for white, with the other zero.
  auto unit = [&](int level) {
    return sp + sp + "01" + lightHex(h, 4) + lightHex(s, 4) + lightHex(white ? 0 : level, 4) +
           lightHex(white ? level : 0, 4) + lightHex(t, 4);
  };
  return Json{{"20", true}, {"21", "scene"}, {"25", "07" + unit(v) + unit(low)}};
}

}  // namespace corvane
