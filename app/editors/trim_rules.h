#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class SimpleCue;

// The trim of an audio cue, in seconds from the start of the file.
struct TrimPoints {
  double start = 0;
  double end = 0;
  bool operator==(const TrimPoints&) const = default;
};

// mm:ss.mmm of a time rounded to whole milliseconds; minutes have at least two digits.
std::string formatTrimTime(double seconds);
// "1:15.5", "75,25" or "90" as seconds; none for more than two parts, an empty part,
// unreadable numbers or a negative or non-finite result.
std::optional<double> parseTrimTime(std::string_view text);

// The start and end a cue's trim takes for a file of `duration` seconds (a duration that is
// not a finite positive number counts as 0).
TrimPoints normalizeTrim(const SimpleCue& cue, double duration);
TrimPoints normalizeTrim(double start, double end, double duration);

// The file name shown for a path: after the last backslash or slash (a path without one is
// taken whole), with one leading "<digits>_" removed.
std::string getCleanFileName(std::string_view path);

// The fade sliders' shared rules for a trimmed part of `trimStart`..`trimEnd`.
struct FadeLimits {
  double clip = 0.1;       // the trimmed length, at least 0.1 s
  double inMax = 10;       // the In slider's upper end
  double outMax = 10;      // the Out slider's upper end
};
FadeLimits fadeLimits(double trimStart, double trimEnd, double fadeIn, double fadeOut);
// A new fade clamped so that it never takes more than the other fade leaves of the clip.
double clampFadeIn(double requested, double fadeOut, double clip);
double clampFadeOut(double requested, double fadeIn, double clip);
// The percent of the clip the two fades use, when it is above 90 % (the warning's value).
std::optional<int> fadesWarningPercent(double fadeIn, double fadeOut, double clip);

// The balance slider snaps to the centre within ±0.05.
double snapBalance(double value);
// "E 50%", "D 35%", or none for the centre (the view shows `center` then).
std::optional<std::string> balanceSideText(double balance);

// Raised cosine from 0 to 1 over 0..1.
double fadeCurve(double x);

}  // namespace corvane
