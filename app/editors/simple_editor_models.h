#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"

namespace corvane {

class AppLocalizations;

// The working state of a volume cell's editor: the level to reach, its fade and its target
// (none: the master fader).
class VolumeCueEditorModel {
 public:
  VolumeCueEditorModel(std::vector<SimpleCue> audioCells, SimpleCue cue);

  void setTitle(std::string title) { _title = std::move(title); }
  // Clamped to 0..1; the automatic title follows.
  void setVolume(double volume);
  void setFadeOut(double seconds);
  // None or an id of the offered cells; anything else counts as none.
  void setTarget(std::optional<std::string> id);

  const std::string& title() const { return _title; }
  double volume() const { return _volume; }
  double fadeOut() const { return _fadeOut; }
  const std::optional<std::string>& target() const { return _target; }
  const std::vector<SimpleCue>& audioCells() const { return _cells; }
  int levelPercent() const;

  SimpleCue save() const;

 private:
  std::vector<SimpleCue> _cells;
  SimpleCue _cue;
  std::string _title;
  double _volume = 1;
  double _fadeOut = 0;
  std::optional<std::string> _target;
};

// A title that follows the level: titles starting "Volume" and the Portuguese default become
// "Volume Master <percent>%"; any other title stays.
std::string volumeAutoTitle(const std::string& title, double volume);

// The working state of a wait cell's editor.
class WaitCueEditorModel {
 public:
  static constexpr std::int64_t kMinMs = 500;
  static constexpr std::int64_t kMaxMs = 30000;
  static constexpr int kSteps = 59;

  explicit WaitCueEditorModel(SimpleCue cue);
  void setTitle(std::string title) { _title = std::move(title); }
  // The slider's value; rounded to whole milliseconds and kept inside the slider.
  void setDuration(double ms);
  const std::string& title() const { return _title; }
  std::int64_t durationMs() const { return _durationMs; }
  // Where the slider shows a stored duration outside its range: at its nearer end, while
  // the cell keeps the stored value until the slider moves.
  std::int64_t sliderValue() const;
  SimpleCue save() const;

 private:
  SimpleCue _cue;
  std::string _title;
  std::int64_t _durationMs = 0;
};

// The wait editor's duration text when its opener gives no formatter, written as the home
// screen writes durations: "2s", "2.50s", "1m 5s", "2m", "1h 5m", "3h".
std::string formatWaitDuration(std::int64_t ms);

}  // namespace corvane
