/*
 * Implements three self-contained editor parts: a title with fold-out help, the behaviour switches
 * and the delay section. The switches and the delay section report user input through callbacks,
 * and their owner answers by calling render with the values to show. Both render methods block
 * signals while they write, which keeps that loop from feeding itself. The help header needs no
 * owner, since its open state lives in the widget.
 */
#include "app/editors/views/cue_automation_sections.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editors/views/editor_style.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

using namespace editor_style;
namespace {

// Only the checked colour varies. QColor::name gives the #rrggbb form without alpha, which is what
// the style sheet receives.
QString switchStyle(std::uint32_t accent) {
  return QStringLiteral(
             "QCheckBox::indicator { width: 38px; height: 20px; border-radius: 10px; background: #4a525c; }"
             "QCheckBox::indicator:checked { background: %1; }")
      .arg(argb(accent).name());
}

}  // namespace

// The chip and the box must both exist before the closing render call, which writes to them. That
// first call also hides the box, because _expanded starts as false.
SectionHelpHeader::SectionHelpHeader(const std::string& sectionTitle, const std::string& helpText, QWidget* parent)
    : QWidget(parent) {
  setObjectName("sectionHelpHeader");
  auto texts = AppLocalizations::current();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 4);
  auto* line = new QHBoxLayout;
  auto* title = sectionTitleLabel(sectionTitle, this);
  title->setObjectName("sectionTitle");
  // One line: a wrapping label beside a stretch would be squeezed to its narrowest word.
  title->setWordWrap(false);
  line->addWidget(title);
  _chip = new QToolButton(this);
  _chip->setObjectName("sectionHelpChip");
  _chip->setText(qs(texts->help()));
  _chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _chip->setAutoRaise(true);
  _chip->setAccessibleName(qs(texts->help()));
  line->addWidget(_chip);
  line->addStretch(1);
  layout->addLayout(line);
  _box = infoBox(helpText, argb(editor_colours::kAccent), this);
  _box->setObjectName("sectionHelpBox");
  layout->addWidget(_box);
  connect(_chip, &QToolButton::clicked, this, [this] {
    _expanded = !_expanded;
    render();
  });
  render();
}

// Derives icon, colour and visibility from _expanded alone, so a change of that flag must be
// followed by this call to be seen.
void SectionHelpHeader::render() {
  const QColor colour = _expanded ? argb(editor_colours::kAccent) : QColor(0x9a, 0xa4, 0xae);
  _chip->setIcon(materialIcon(_expanded ? "help" : "help_outline", 14, colour));
  _chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 10px; border: none; }").arg(colour.name()));
  _box->setVisible(_expanded);
}

// Collects the rows first and then builds them all in one loop. Each switch's handler holds its
// own copy of onChanged, so the callback is not stored in the class and cannot be swapped later.
CueBehaviorSwitches::CueBehaviorSwitches(bool showLoop, Changed onChanged, QWidget* parent) : QWidget(parent) {
  auto texts = AppLocalizations::current();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SectionHelpHeader(texts->behavior(), texts->loopRepeatsUntilIt(), this));
  auto* panel = new QFrame(this);
  panel->setObjectName("editorPanel");
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(12, 6, 12, 6);
  struct Row {
    CueAutomationOption option;
    std::string title, subtitle;
    QString icon, name;
    std::uint32_t accent;
  };
  std::vector<Row> all;
  // Without this row there are two switches instead of three, and switchFor returns null for the
  // loop option.
  if (showLoop) {
    all.push_back({CueAutomationOption::loop, texts->loopForever(), texts->repeatsUntilStop(), "loop", "switchLoop",
                   editor_colours::kAccent});
  }
  all.push_back({CueAutomationOption::triggerNext, texts->autoPlayNext(), texts->triggersNextCueWhen(), "skip_next",
                 "switchTriggerNext", editor_colours::kGreen});
  all.push_back({CueAutomationOption::triggerNextInstant, texts->triggerSimultaneously(),
                 texts->triggersNextCueImmediately(), "bolt", "switchTriggerNextInstant", editor_colours::kOrange});
  // Puts dividers between rows only: three rows get two, and none stands above the first.
  bool first = true;
  for (const auto& r : all) {
    if (!first) {
      auto* divider = new QFrame(panel);
      divider->setFrameShape(QFrame::HLine);
      divider->setStyleSheet("color: #3a424d;");
      rows->addWidget(divider);
    }
    first = false;
    auto* row = new QHBoxLayout;
    row->addWidget(iconLabel(r.icon, 22, argb(r.accent), panel));
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(plainLabel(r.title, panel));
    auto* sub = plainLabel(r.subtitle, panel);
    sub->setProperty("role", "hint");
    col->addWidget(sub);
    row->addLayout(col, 1);
    auto* sw = new QCheckBox(panel);
    sw->setObjectName(r.name);
    sw->setAccessibleName(qs(r.title));
    sw->setStyleSheet(switchStyle(r.accent));
    // Copied because r refers to an element of the local vector, which is gone by the time the
    // handler runs.
    const auto option = r.option;
    // The box has already flipped when this runs. If the owner decides otherwise, its next render
    // call sets the box back.
    connect(sw, &QCheckBox::toggled, this, [onChanged, option](bool on) {
      if (onChanged) onChanged(option, on);
    });
    row->addWidget(sw);
    rows->addLayout(row);
    _switches.emplace_back(option, sw);
  }
  layout->addWidget(panel);
}

// Flags for options without a row are simply not used, so the owner can pass loop even when that
// switch was left out.
void CueBehaviorSwitches::render(bool loop, bool triggerNext, bool triggerNextInstant) {
  for (auto& [option, sw] : _switches) {
    // setChecked emits toggled on a change, which would report the owner's own value back to it as
    // a user's flip.
    const QSignalBlocker block(sw);
    // The last branch takes whatever is neither loop nor triggerNext, so a further option would
    // need a case of its own here.
    sw->setChecked(option == CueAutomationOption::loop          ? loop
                   : option == CueAutomationOption::triggerNext ? triggerNext
                                                                : triggerNextInstant);
  }
}

// Returns null when the option has no row, so callers must check before using the result.
QCheckBox* CueBehaviorSwitches::switchFor(CueAutomationOption option) const {
  for (const auto& [o, sw] : _switches) {
    if (o == option) return sw;
  }
  return nullptr;
}

// Leaves the value label empty and the slider at Qt's default range; the first render call fills
// them in. The callbacks are kept in _callbacks, and each is tested before use because calling an
// empty std::function throws.
CueDelaySection::CueDelaySection(Callbacks callbacks, QWidget* parent) : QWidget(parent), _callbacks(std::move(callbacks)) {
  auto texts = AppLocalizations::current();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SectionHelpHeader(texts->delay(), texts->holdsThisSoundFor(), this));
  auto* panel = new QFrame(this);
  panel->setObjectName("editorPanel");
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(12, 10, 12, 10);
  auto* row = new QHBoxLayout;
  _icon = iconLabel("timer_off", 22, QColor(0x9a, 0xa4, 0xae), panel);
  row->addWidget(_icon);
  auto* textCol = new QVBoxLayout;
  textCol->setSpacing(0);
  textCol->addWidget(plainLabel(texts->waitBeforeRunning(), panel));
  auto* hint = plainLabel(texts->chooseShortcutOrEnter(), panel);
  hint->setProperty("role", "hint");
  textCol->addWidget(hint);
  row->addLayout(textCol, 1);
  _value = plainLabel("", panel, false);
  _value->setObjectName("delayValueLabel");
  row->addWidget(_value);
  _field = new QLineEdit(panel);
  _field->setObjectName("delayField");
  _field->setAccessibleName(qs(texts->waitBeforeRunning()));
  _field->setAlignment(Qt::AlignRight);
  _field->setFixedWidth(80);
  _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  row->addWidget(_field);
  row->addWidget(plainLabel("s", panel, false));
  col->addLayout(row);
  _slider = new QSlider(Qt::Horizontal, panel);
  _slider->setObjectName("delaySlider");
  _slider->setAccessibleName(qs(texts->delay()));
  col->addWidget(_slider);
  auto* chips = new QGridLayout;
  chips->setSpacing(6);
  for (std::size_t i = 0; i < kDelayChips.size(); ++i) {
    auto* chip = new QPushButton(qs(delayChipLabel(kDelayChips[i])), panel);
    chip->setObjectName(QStringLiteral("delayChip%1").arg(i));
    // Each handler needs its own value, so a click reports the delay of its chip and not an index.
    const std::int64_t ms = kDelayChips[i];
    connect(chip, &QPushButton::clicked, this, [this, ms] {
      if (_callbacks.onChanged) _callbacks.onChanged(ms);
    });
    // Fills rows of five: index 7 goes to row 1, column 2.
    chips->addWidget(chip, static_cast<int>(i / 5), static_cast<int>(i % 5));
    _chips.push_back(chip);
  }
  col->addLayout(chips);
  layout->addWidget(panel);
  // Fires throughout a drag, as slider tracking is on by default, so onChanged may be called many
  // times in a row and should be cheap.
  connect(_slider, &QSlider::valueChanged, this, [this](int value) {
    if (_callbacks.onChanged) _callbacks.onChanged(value);
  });
  connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (_callbacks.onTextEdited) _callbacks.onTextEdited(us(text));
  });
  connect(_field, &QLineEdit::editingFinished, this, [this] {
    if (_callbacks.onEditingFinished) _callbacks.onEditingFinished();
  });
}

// Shows a delay and the field's text, which are handled apart because the text can change while
// the delay stays the same, as when "1" becomes "1.0".
void CueDelaySection::render(std::int64_t delayMs, const std::string& fieldText) {
  const bool off = delayMs == 0;
  const QColor colour = off ? QColor(0x9a, 0xa4, 0xae) : argb(editor_colours::kAmber);
  // Skips the restyling when the delay is already shown. _delayMs starts at -1, so a first call
  // with 0 still gets through and sets up the slider and chips.
  if (delayMs != _delayMs) {
    setIcon(_icon, off ? "timer_off" : "timer", 22, colour);
    _value->setText(qs(delayValueLabel(delayMs)));
    _value->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour.name()));
    // Must come before setRange as well as setValue: a shrinking range can pull the old value
    // inside it, and that alone emits valueChanged.
    const QSignalBlocker block(_slider);
    const auto max = delaySliderMax(delayMs);
    // The cap of 86,400,000 ms, which is 24 hours, keeps the bound well within an int. QSlider
    // holds a larger delay at the end of its range, while the label is given the full value.
    _slider->setRange(0, static_cast<int>(std::min<std::int64_t>(max, 86'400'000)));
    _slider->setSingleStep(100);
    // One page step is ten divisions: a max of 10000 with 100 divisions gives 100 * 10 = 1000 ms.
    // std::max guards against dividing by zero.
    _slider->setPageStep(static_cast<int>(max / std::max(1, delaySliderDivisions(delayMs))) * 10);
    _slider->setValue(static_cast<int>(delayMs));
    for (std::size_t i = 0; i < _chips.size(); ++i) {
      // Needs an exact match, so a delay that lies between two chips marks none of them. _chips
      // was filled in the order of kDelayChips, which lets one index serve both.
      const bool marked = kDelayChips[i] == delayMs;
      _chips[i]->setStyleSheet(marked ? QStringLiteral("QPushButton { background: %1; color: #1a1400; border-color: %1; }")
                                            .arg(argb(editor_colours::kAmber).name())
                                      : QStringLiteral("QPushButton { color: #9aa4ae; }"));
    }
    _delayMs = delayMs;
  }
  // Writes only when the text differs, because setText moves the cursor to the end and would get
  // in the way of typing.
  if (_field->text() != qs(fieldText)) {
    const QSignalBlocker block(_field);
    _field->setText(qs(fieldText));
  }
}

}  // namespace corvane
