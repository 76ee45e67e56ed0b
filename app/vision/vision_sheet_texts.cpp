/*
 * Turns recognition settings, control records and line-control values into the Portuguese labels,
 * slider ranges and preview ratio that the setup sheet places. Each function works from its
 * arguments alone, so calls need no order; the one stored object is a constant preset table. Motor
 * wording is built from a filtered list of control ids, and the height shown while tracking is
 * lost passes through the drive-power display scale.
 */
#include "app/vision/vision_sheet_texts.h"

#include <algorithm>
#include <cmath>

namespace corvane {

// A higher threshold is more tolerant. The stored 0.42 gives t = 0.22 / 0.45, about 0.49, so it
// reads as balanced. A t exactly on a limit belongs to the next band, and thresholds outside the
// slider range fall into the first or last one.
ThresholdDescription matchThresholdDescription(double threshold) {
  const double t = (threshold - kMatchThresholdMin) / (kMatchThresholdMax - kMatchThresholdMin);
  if (t < 0.25) return {"Exigente — pose precisa ser precisa", false};
  if (t < 0.55) return {"Equilibrado (recomendado)", false};
  if (t < 0.8) return {"Tolerante — aceita variações", false};
  return {"Muito tolerante — pode ter falsos positivos", true};
}

const std::vector<HandAreaPreset>& handAreaPresets() {
  static const std::vector<HandAreaPreset> presets{{"Livre", 0.0}, {"Médio", 0.03}, {"Perto", 0.06}};
  return presets;
}

// The tolerance absorbs rounding in a stored double. Presets lie 0.03 apart, so at most one
// matches, and a value such as 0.045 selects none.
bool handAreaPresetSelected(double stored, double preset) { return std::abs(stored - preset) < 0.001; }

// An empty list gives "0/0".
std::string extraGestureCountText(const std::vector<PoseGesture>& poses) {
  const auto active = std::count_if(poses.begin(), poses.end(), [](const PoseGesture& p) { return p.isActive; });
  return std::to_string(active) + "/" + std::to_string(poses.size());
}

// Range and divisions together fix the step: motionSensitivity moves by 1.5 / 30 = 0.05, powerRate
// by 0.35 / 35 = 0.01. Changing one without the other shifts the values a user can reach.
LinhaSliderSpec linhaSliderSpec(LinhaSlider slider) {
  switch (slider) {
    case LinhaSlider::motionSensitivity: return {"Resposta do gesto de altura", 0.5, 2.0, 30, true};
    case LinhaSlider::powerRate: return {"Velocidade para subir e descer", 0.05, 0.4, 35, true};
    case LinhaSlider::lateralSensitivity: return {"Movimento necessário para ir ao lado", 0.25, 2.0, 35, true};
    case LinhaSlider::lateralPower: return {"Diferença máxima entre os motores", 0.1, 1.0, 18, false};
  }
  // Reached only by a value outside the enum; one division over 0..1 still describes a valid
  // range.
  return {"", 0, 1, 1, false};
}

// Only linhaPluma gets the line wording; hand and body share the other text, and lateralPower
// reads the same for every source.
std::string linhaSliderHelp(LinhaSlider slider, PreviewSource source) {
  const bool line = source == PreviewSource::linhaPluma;
  switch (slider) {
    case LinhaSlider::motionSensitivity:
      return line ? "Aumente para precisar afastar menos as mãos da posição em que a linha ficou vertical."
                  : "Aumente para a mão esquerda responder a movimentos menores. Não muda a força do motor.";
    case LinhaSlider::powerRate:
      return line ? "Aumente para a potência continuar mudando mais rápido enquanto as mãos permanecem afastadas "
                    "ou aproximadas da referência."
                  : "Aumente para a potência de altura mudar mais rápido enquanto a mão esquerda se move.";
    case LinhaSlider::lateralSensitivity:
      return line ? "Aumente para um movimento menor da mão gerar o comando lateral máximo."
                  : "Aumente se um movimento pequeno da mão direita deve produzir o comando lateral máximo. Não "
                    "muda a força máxima.";
    case LinhaSlider::lateralPower:
      return "Aumente se a bolinha quase não sair do lugar. O motor do lado desejado ganha força e o oposto "
             "alivia, sem inverter a rotação.";
  }
  return "";
}

std::string linhaSliderValueText(LinhaSlider slider, double value, PreviewSource source) {
  // Rounds instead of truncating, because a product such as 0.29 * 100 can land just below 29 and
  // would otherwise show 28.
  const auto rounded = [](double v) { return std::to_string(static_cast<long long>(std::lround(v))); };
  switch (slider) {
    case LinhaSlider::motionSensitivity:
    case LinhaSlider::lateralSensitivity: return rounded(value * 100) + "%";
    case LinhaSlider::powerRate:
      // The same stored rate reads four times higher for line control: 0.2 shows as 80%/s there
      // and as 20%/s for the other sources.
      return rounded(value * (source == PreviewSource::linhaPluma ? 400 : 100)) + "%/s";
    case LinhaSlider::lateralPower: return rounded(value * 100) + "% de diferença";
  }
  return "";
}

// Keeps the order of the control list, which decides the motors motorLine() names.
std::vector<std::int64_t> onlineMotorIds(const std::vector<OstrandControlRecord>& controls) {
  std::vector<std::int64_t> ids;
  for (const auto& record : controls) {
    if (record.present && record.online) ids.push_back(record.controlId);
  }
  return ids;
}

int scaleDrivePowerForDisplay(int power) {
  // Clamping first bounds the size of the result to 50..100. For example, -400 becomes -(200 +
  // 500) / 10 = -70, and 0 counts as positive and gives 50.
  const int clamped = std::clamp(power, -1000, 1000);
  const int sign = clamped < 0 ? -1 : 1;
  return sign * static_cast<int>(std::lround((std::abs(clamped) / 2.0 + 500) / 10));
}

LineStatusLine lineStateLine(bool armed, double heldHeightPower) {
  if (!armed) return {"MOTORES BLOQUEADOS • segure o botão abaixo para ligar", LineStatusLine::Tone::grey};
  // Negative held power counts as 0, so the text runs from 500/1000 to 1000/1000; a held 600
  // scales to 80 and shows as 800/1000.
  const int held = std::clamp(static_cast<int>(std::lround(heldHeightPower)), 0, 1000);
  return {"Sem rastreamento • mantendo altura " + std::to_string(10 * scaleDrivePowerForDisplay(held)) + "/1000",
          LineStatusLine::Tone::cyan};
}

LineStatusLine motorLine(const std::vector<OstrandControlRecord>& controls) {
  const auto ids = onlineMotorIds(controls);
  if (ids.empty()) return {"Nenhum motor DC online", LineStatusLine::Tone::orange};
  if (ids.size() == 1) return {"Motor DC " + std::to_string(ids[0]), LineStatusLine::Tone::grey};
  // With more than two motors online, only the first two are named.
  return {"Motores DC " + std::to_string(ids[0]) + "/" + std::to_string(ids[1]), LineStatusLine::Tone::grey};
}

double previewAspectRatio(PreviewSource source, std::int64_t devicePerformance, std::optional<double> cameraAspect,
                          bool portrait) {
  double ratio = 4.0 / 3.0;
  if (source == PreviewSource::body) {
    // A missing or non-positive camera ratio keeps 4:3, which also protects the portrait inversion
    // below from dividing by zero.
    if (cameraAspect && *cameraAspect > 0) ratio = *cameraAspect;
  } else {
    // All three sizes are 4:3, so the performance level changes the assumed resolution but not the
    // resulting ratio.
    const double width = devicePerformance == 1 ? 480 : devicePerformance == 2 ? 640 : 320;
    const double height = devicePerformance == 1 ? 360 : devicePerformance == 2 ? 480 : 240;
    ratio = width / height;
  }
  return portrait ? 1.0 / ratio : ratio;
}

std::string previewHintText(PreviewSource source) {
  switch (source) {
    case PreviewSource::hand: return "Mostre a mão para a câmera";
    case PreviewSource::body: return "Posicione o corpo na câmera";
    case PreviewSource::linhaPluma: return "";
  }
  return "";
}

}  // namespace corvane
