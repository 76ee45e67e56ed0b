#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/editors/cue_automation_rules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace corvane {

// A section's title in small grey capitals with a help chip; the chip opens a box with the
// help text under the line. Collapsed whenever it is created.
class SectionHelpHeader final : public QWidget {
 public:
  SectionHelpHeader(const std::string& sectionTitle, const std::string& helpText, QWidget* parent = nullptr);
  bool expanded() const { return _expanded; }
  QToolButton* helpChip() const { return _chip; }

 private:
  void render();
  bool _expanded = false;
  QToolButton* _chip = nullptr;
  QWidget* _box = nullptr;
};

// The loop / auto-play next / trigger simultaneously switches. It holds no rule: a flip is
// reported, and the owner answers by rendering the flags it decided.
class CueBehaviorSwitches final : public QWidget {
 public:
  using Changed = std::function<void(CueAutomationOption, bool)>;
  CueBehaviorSwitches(bool showLoop, Changed onChanged, QWidget* parent = nullptr);
  void render(bool loop, bool triggerNext, bool triggerNextInstant);
  QCheckBox* switchFor(CueAutomationOption option) const;
  int rowCount() const { return static_cast<int>(_switches.size()); }

 private:
  std::vector<std::pair<CueAutomationOption, QCheckBox*>> _switches;
};

// How long the cue waits after GO: the seconds field, a slider and the shortcut chips.
class CueDelaySection final : public QWidget {
 public:
  struct Callbacks {
    std::function<void(std::int64_t)> onChanged;      // a chip or the slider
    std::function<void(std::string)> onTextEdited;    // the field while typing
    std::function<void()> onEditingFinished;          // the field confirmed
  };
  CueDelaySection(Callbacks callbacks, QWidget* parent = nullptr);
  void render(std::int64_t delayMs, const std::string& fieldText);

  QLineEdit* field() const { return _field; }
  QSlider* slider() const { return _slider; }
  QLabel* valueLabel() const { return _value; }
  QPushButton* chip(std::size_t index) const { return _chips.at(index); }

 private:
  Callbacks _callbacks;
  QLabel* _icon = nullptr;
  QLabel* _value = nullptr;
  QLineEdit* _field = nullptr;
  QSlider* _slider = nullptr;
  std::vector<QPushButton*> _chips;
  std::int64_t _delayMs = -1;
};

}  // namespace corvane
