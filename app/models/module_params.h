#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane {

class SimpleCue;

// Lenient reads of a cue's module parameters for the handlers. The editors write numbers;
// a value of another kind under a numeric key is treated as missing.
namespace module_params {

// The cue's parameter object, or an empty object when it has none (or holds a non-object).
const Json& of(const SimpleCue& cue);

// The value under `key`, else under `altKey` when the first is absent or null; nullptr when
// neither holds a non-null value.
const Json* either(const Json& params, std::string_view key, std::string_view altKey = {});

// The number under the keys (see either), or none when missing, null or not a number.
std::optional<double> number(const Json& params, std::string_view key, std::string_view altKey = {});
// The text under key, or none when missing or not a text.
std::optional<std::string> text(const Json& params, std::string_view key);
// True only for the JSON value true.
bool isTrue(const Json& params, std::string_view key);

// To the nearest integer with halves away from zero / the integer part toward zero, limited
// into [lo, hi] afterwards. NaN gives lo.
std::int64_t roundInto(double value, std::int64_t lo, std::int64_t hi);
std::int64_t truncateInto(double value, std::int64_t lo, std::int64_t hi);

}  // namespace module_params

// An audio cue whose parameters hold "soundMirrorEnabled" true: the companion plays it.
bool isSoundMirrorEnabled(const SimpleCue& cue);
// An audio cue that still carries the older audio-module routing ("audioModuleEnabled" true).
bool hasLegacyAudioModule(const SimpleCue& cue);

// The hidden-cell tag, and a visible cell: not hidden and not an act divider.
inline constexpr std::string_view kHiddenCellTag = "corvane:hidden";
bool isHiddenCell(const SimpleCue& cue);
bool isVisibleCell(const SimpleCue& cue);

}  // namespace corvane
