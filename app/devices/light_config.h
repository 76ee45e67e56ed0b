#pragma once

#include <string>

#include "base/json.h"

namespace corvane {

// A light cue's configuration (its module_params) and the Tuya data points it becomes.

// True when "strobeEnabled" is true or "lightMode" is "strobe"; false for none.
bool isStrobeLightConfig(const Json* config);

// A copy with "strobe" spelled as colour plus strobe, and the default strobe speed (97)
// filled in for strobe configurations that have none.
Json normalizeLightConfig(const Json* config);

// The DP map of a configuration, keys in the order the lamp's equality checks rely on.
// Throws a format error with the operator's text for anything out of range or mistyped.
Json lightConfigToDataPoints(const Json& config);

// Lower-case hexadecimal, zero-padded to `width` digits.
std::string lightHex(int value, int width);

}  // namespace corvane
