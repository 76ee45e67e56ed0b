#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/api/ostrand_client.h"
#include "app/vision/pose_gesture.h"

namespace corvane {

// What the setup sheet's preview shows and runs: the hand engine for a gesture test, the
// body engine for a gesture test, or the hand engine for line control.
enum class PreviewSource { hand, body, linhaPluma };

// The pure rules of the vision setup sheet's texts and sizes, kept apart from the sheet so
// the widgets only place what these return.

struct ThresholdDescription {
  std::string text;
  bool warning = false;  // shown in orange
};
// The slider position t = (threshold - 0.2) / 0.45 picks one of four descriptions.
ThresholdDescription matchThresholdDescription(double threshold);

inline constexpr double kMatchThresholdMin = 0.2;
inline constexpr double kMatchThresholdMax = 0.65;
inline constexpr int kMatchThresholdDivisions = 14;

struct HandAreaPreset {
  const char* label;
  double value;
};
// "Livre", "Médio", "Perto", in this order.
const std::vector<HandAreaPreset>& handAreaPresets();
bool handAreaPresetSelected(double stored, double preset);

// "2/5": active poses over all poses.
std::string extraGestureCountText(const std::vector<PoseGesture>& poses);

// The four line-control sliders of the calibration tile.
enum class LinhaSlider { motionSensitivity, powerRate, lateralSensitivity, lateralPower };
struct LinhaSliderSpec {
  const char* title;
  double minimum;
  double maximum;
  int divisions;
  bool appliesToController;  // the line controller is configured again after a change
};
LinhaSliderSpec linhaSliderSpec(LinhaSlider slider);
std::string linhaSliderHelp(LinhaSlider slider, PreviewSource source);
std::string linhaSliderValueText(LinhaSlider slider, double value, PreviewSource source);

// The online DC motors of a control list: both flags set; their numbers are the control ids.
std::vector<std::int64_t> onlineMotorIds(const std::vector<OstrandControlRecord>& controls);

struct LineStatusLine {
  std::string text;
  enum class Tone { cyan, grey, orange } tone = Tone::grey;
};
// The state line under the preview; heldHeightPower is the command gate's held power.
LineStatusLine lineStateLine(bool armed, double heldHeightPower);
LineStatusLine motorLine(const std::vector<OstrandControlRecord>& controls);

// The controller's drive-power scale: 0..1000 (either sign) onto 50..100.
int scaleDrivePowerForDisplay(int power);

// Width over height of the preview area. For body the camera's own ratio when there is one.
double previewAspectRatio(PreviewSource source, std::int64_t devicePerformance,
                          std::optional<double> cameraAspect, bool portrait);

// The hand hint shown over an empty preview, empty when the source has none.
std::string previewHintText(PreviewSource source);

}  // namespace corvane
