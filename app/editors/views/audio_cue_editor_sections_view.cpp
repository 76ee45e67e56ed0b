// The audio cue editor's sections: the preview with its trim, the fades, the volume, the
// balance, the repeat and the sound mirror.
#include "app/editors/views/audio_cue_editor_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/editors/editor_numbers.h"
#include "app/editors/trim_rules.h"
#include "app/editors/views/cue_automation_sections.h"
#include "app/editors/views/audio_cue_editor_kit.h"
#include "app/editors/views/editor_style.h"
#include "app/editors/views/trim_range_strip.h"
#include "app/shell/views/file_dialog_start.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

using namespace editor_style;
using namespace audio_editor_kit;

// Builds the player row and the trim box in one panel. The labels that change start empty and the
// seek slider keeps Qt's default range of 0 to 99, so real values have to be written in
// afterwards. User input goes straight to _controller and no widget here updates another. Qt
// parents own the widgets, so the member pointers set here own nothing and are valid only while
// the returned box lives.
QWidget* AudioCueEditorDialog::buildPreviewAndTrim(QWidget* parent) {
  auto texts = AppLocalizations::current();
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new SectionHelpHeader(texts->previewTrim(), texts->dragEdgesToUse(), box));
  auto* p = panel(box);
  auto* inner = new QVBoxLayout(p);
  inner->setContentsMargins(12, 10, 12, 10);
  inner->addWidget(sectionTitleLabel(texts->cuePreview(), p));

  // The docked player.
  auto* player = new QHBoxLayout;
  _back10 = toolButton("replay_10", "previewBack10", "-10 s", p);
  _play = toolButton("play_arrow", "previewPlayButton", "Play", p);
  _play->setIconSize(QSize(30, 30));
  _stop = toolButton("stop", "previewStopButton", "Stop", p);
  _forward10 = toolButton("forward_10", "previewForward10", "+10 s", p);
  // The button keeps no playing flag of its own; it asks the controller to toggle, so it cannot
  // fall out of step with a preview that ends or is stopped elsewhere.
  connect(_play, &QToolButton::clicked, this, [this] { _controller->togglePreview(); });
  connect(_stop, &QToolButton::clicked, this, [this] { _controller->stopPreview(); });
  // Positions are read in milliseconds but seekPreview takes seconds. At 4000 ms the target is 4 -
  // 10 = -6, which the clamp lifts to 0. The duration must not be negative, because std::clamp
  // needs its lower bound to be no greater than its upper one.
  connect(_back10, &QToolButton::clicked, this, [this] {
    const double at = static_cast<double>(_controller->previewPositionMs()) / 1000.0 - 10;
    _controller->seekPreview(std::clamp(at, 0.0, static_cast<double>(_controller->previewDurationMs()) / 1000.0));
  });
  // The mirror case of the jump back: at 55000 ms of a 60000 ms preview the target is 65 and the
  // clamp holds it at 60. With a duration of 0 both bounds are 0, so either button seeks to the
  // start.
  connect(_forward10, &QToolButton::clicked, this, [this] {
    const double at = static_cast<double>(_controller->previewPositionMs()) / 1000.0 + 10;
    _controller->seekPreview(std::clamp(at, 0.0, static_cast<double>(_controller->previewDurationMs()) / 1000.0));
  });
  auto* playerCol = new QVBoxLayout;
  _previewTitle = plainLabel("", p, false);
  _previewTitle->setObjectName("previewTitle");
  // Ignored makes the layout disregard the text's own width, so a long title cannot push the panel
  // wider; it gets whatever room the row has.
  _previewTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  playerCol->addWidget(_previewTitle);
  auto* seekRow = new QHBoxLayout;
  _position = new QSlider(Qt::Horizontal, p);
  _position->setObjectName("previewPositionSlider");
  _position->setAccessibleName(qs(texts->cuePreview()));
  // Seeks once, when the handle is let go, instead of on each valueChanged. That way a drag does
  // not send a stream of seeks, and moving the slider from code to follow playback does not seek
  // either. The slider counts milliseconds, so 12500 becomes 12.5 seconds.
  connect(_position, &QSlider::sliderReleased, this,
          [this] { _controller->seekPreview(static_cast<double>(_position->value()) / 1000.0); });
  seekRow->addWidget(_position, 1);
  _time = plainLabel("", p, false);
  _time->setObjectName("previewTimeLabel");
  _time->setProperty("role", "mono");
  seekRow->addWidget(_time);
  playerCol->addLayout(seekRow);
  player->addWidget(_back10);
  player->addWidget(_play);
  player->addWidget(_stop);
  player->addWidget(_forward10);
  player->addLayout(playerCol, 1);
  inner->addLayout(player);

  auto* divider = new QFrame(p);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet("color: #3a424d;");
  inner->addWidget(divider);

  // The trim box.
  auto* trimHeader = new QHBoxLayout;
  trimHeader->addWidget(iconLabel("content_cut", 16, argb(editor_colours::kAmber), p));
  trimHeader->addWidget(sectionTitleLabel(texts->cueTrim(), p), 1);
  _rangeText = plainLabel("", p, false);
  _rangeText->setObjectName("trimRangeText");
  _rangeText->setProperty("role", "mono");
  trimHeader->addWidget(_rangeText);
  inner->addLayout(trimHeader);
  // The strip reports both ends in one call, so the controller gets a whole range and not a start
  // that is briefly paired with an old end.
  _strip = new TrimRangeStrip([this](double s, double e) { _controller->setTrimRange(s, e); }, p);
  _strip->setObjectName("trimRangeSlider");
  _strip->setAccessibleName(qs(texts->startAndEndTrim()));
  inner->addWidget(_strip);
  auto* hint = plainLabel(texts->dragForQuickAdjustment(), p);
  hint->setProperty("role", "hint");
  inner->addWidget(hint);
  auto* grid = new QGridLayout;
  auto* inLabel = plainLabel("▶ IN", p, false);
  auto* outLabel = plainLabel("■ OUT", p, false);
  // upper returns a QString, so us turns it back into a std::string before it is joined to the
  // symbol.
  auto* durLabel = plainLabel("⏱ " + us(upper(texts->durationAudioEditor())), p, false);
  for (auto* l : {inLabel, outLabel, durLabel}) l->setProperty("role", "hint");
  grid->addWidget(inLabel, 0, 0);
  grid->addWidget(outLabel, 0, 1);
  grid->addWidget(durLabel, 0, 2);
  _start = new QLineEdit(p);
  _start->setObjectName("trimStartField");
  _start->setAccessibleName("IN");
  _end = new QLineEdit(p);
  _end->setObjectName("trimEndField");
  _end->setAccessibleName("OUT");
  for (auto* f : {_start, _end}) {
    f->setAlignment(Qt::AlignCenter);
    f->setProperty("role", "mono");
    f->setStyleSheet("font-family: 'DejaVu Sans Mono', monospace;");
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  }
  // textEdited fires only for the user's own typing, not for setText, so text written into the
  // field by code is not reported back as an edit.
  connect(_start, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setStartText(us(t)); });
  connect(_end, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setEndText(us(t)); });
  // editingFinished comes on Return or when the field loses focus. submitStart and submitEnd take
  // no text, so they depend on the textEdited connections above having already passed on what was
  // typed.
  connect(_start, &QLineEdit::editingFinished, this, [this] { _controller->submitStart(); });
  connect(_end, &QLineEdit::editingFinished, this, [this] { _controller->submitEnd(); });
  grid->addWidget(_start, 1, 0);
  grid->addWidget(_end, 1, 1);
  _duration = plainLabel("", p, false);
  _duration->setObjectName("trimDurationLabel");
  _duration->setAlignment(Qt::AlignCenter);
  _duration->setStyleSheet("font-family: 'DejaVu Sans Mono', monospace; font-weight: 600;");
  grid->addWidget(_duration, 1, 2);
  // Equal stretch gives the three columns the same share of the width, which keeps each caption
  // centred over the same third as its value however long the texts grow.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  inner->addLayout(grid);
  col->addWidget(p);
  return box;
}

// Builds the two fade rows and the warning line below them. The sliders keep Qt's default range
// here, so a range in milliseconds has to be set before they can express a useful fade.
QWidget* AudioCueEditorDialog::buildFades(QWidget* parent) {
  auto texts = AppLocalizations::current();
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new SectionHelpHeader(texts->fades(), texts->smoothInAndOut(), box));
  auto* p = panel(box);
  auto* grid = new QGridLayout(p);
  grid->setContentsMargins(12, 10, 12, 10);
  // Takes the slider and label pointers by reference, so one call both creates the widgets and
  // stores them in the dialog's members. It captures the local grid and panel by reference too, so
  // it must not be kept beyond this function.
  auto row = [&](int r, const char* label, std::uint32_t colour, QSlider*& slider, QLabel*& value, const char* name,
                 const char* valueName) {
    auto* l = plainLabel(label, p, false);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(argb(colour).name()));
    l->setMinimumWidth(36);
    grid->addWidget(l, r, 0);
    slider = new QSlider(Qt::Horizontal, p);
    slider->setObjectName(name);
    slider->setAccessibleName(label);
    grid->addWidget(slider, r, 1);
    value = plainLabel("", p, false);
    value->setObjectName(valueName);
    value->setMinimumWidth(48);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, r, 2);
  };
  row(0, "In", editor_colours::kGreen, _fadeIn, _fadeInValue, "fadeInSlider", "fadeInValue");
  row(1, "Out", editor_colours::kRed, _fadeOut, _fadeOutValue, "fadeOutSlider", "fadeOutValue");
  // The slider holds whole milliseconds and the controller takes seconds: 1500 becomes 1.5.
  // Dividing by the integer 1000 would give 1 and lose the fraction. valueChanged also fires when
  // code moves the slider, so writes from state must block its signals, as setSlider does.
  connect(_fadeIn, &QSlider::valueChanged, this, [this](int ms) { _controller->setFadeIn(ms / 1000.0); });
  connect(_fadeOut, &QSlider::valueChanged, this, [this](int ms) { _controller->setFadeOut(ms / 1000.0); });
  _fadesWarning = plainLabel("", p);
  _fadesWarning->setObjectName("fadesWarning");
  _fadesWarning->setStyleSheet(QStringLiteral("color: %1;").arg(argb(editor_colours::kAmber).name()));
  // Spans all three columns, so the warning can wrap across the full panel and does not widen the
  // narrow label or value column.
  grid->addWidget(_fadesWarning, 2, 0, 1, 3);
  col->addWidget(p);
  return box;
}

// Builds the heading with its help toggle, the preset buttons and the gain slider. Unlike the
// sections that use SectionHelpHeader, the open or closed state of this help box is not kept in
// the widget: the button calls toggleVolumeHelp, and the box's visibility has to be set from the
// outcome.
QWidget* AudioCueEditorDialog::buildVolume(QWidget* parent) {
  auto texts = AppLocalizations::current();
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 8, 0, 0);
  auto* heading = new QHBoxLayout;
  heading->addWidget(sectionTitleLabel(us(upper(texts->volumeAudioEditor())), box), 1);
  _volumeHelp = new QToolButton(box);
  _volumeHelp->setObjectName("volumeHelpToggle");
  _volumeHelp->setText(qs(texts->help()));
  _volumeHelp->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _volumeHelp->setAutoRaise(true);
  connect(_volumeHelp, &QToolButton::clicked, this, [this] { _controller->toggleVolumeHelp(); });
  heading->addWidget(_volumeHelp);
  col->addLayout(heading);
  _volumeHelpBox = infoBox(texts->controlsIndividualGainFor(), argb(editor_colours::kAccent), box);
  _volumeHelpBox->setObjectName("volumeHelpBox");
  col->addWidget(_volumeHelpBox);
  auto* p = panel(box);
  auto* inner = new QVBoxLayout(p);
  inner->setContentsMargins(12, 10, 12, 10);
  auto* presets = new QHBoxLayout;
  const char* names[] = {"presetManual", "presetShow", "presetSpeech"};
  const char* labels[] = {"MANUAL", "SHOW", "FALA"};
  // Goes with names and labels by index, so the three arrays must keep the same order. Manual is
  // the absence of a preset, passed as nullopt and not as a string of its own.
  const std::optional<std::string> values[] = {std::nullopt, std::string("show"), std::string("speech")};
  for (int i = 0; i < 3; ++i) {
    _presets[i] = new QPushButton(labels[i], p);
    _presets[i]->setObjectName(names[i]);
    // Qt flips the checked state of a clicked button by itself, and these buttons are in no
    // exclusive group. Which single one is marked therefore has to be set from the controller's
    // state after a click.
    _presets[i]->setCheckable(true);
    // A copy made for each button, because the lambda runs long after the loop and the values
    // array are gone.
    const auto preset = values[i];
    connect(_presets[i], &QPushButton::clicked, this, [this, preset] { _controller->setVolumePreset(preset); });
    presets->addWidget(_presets[i], 1);
  }
  inner->addLayout(presets);
  auto* row = new QHBoxLayout;
  _volumeIcon = iconLabel("volume_up", 20, argb(editor_colours::kAccent), p);
  row->addWidget(_volumeIcon);
  _volume = new QSlider(Qt::Horizontal, p);
  _volume->setObjectName("volumeSlider");
  _volume->setAccessibleName(qs(texts->volumeAudioEditor()));
  // QSlider works in integers, so the gain is held in thousandths: 750 is sent as 0.75. The range
  // is set before the connection below, so setting it up cannot send a volume to the controller.
  _volume->setRange(0, 1000);
  connect(_volume, &QSlider::valueChanged, this, [this](int v) { _controller->setVolume(v / 1000.0); });
  row->addWidget(_volume, 1);
  _volumeValue = plainLabel("", p, false);
  _volumeValue->setObjectName("volumeValue");
  _volumeValue->setMinimumWidth(44);
  _volumeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_volumeValue);
  inner->addLayout(row);
  col->addWidget(p);
  return box;
}

// Builds one row with the slider between its L and R labels. Both labels are kept in members, so
// they can be restyled as the balance moves.
QWidget* AudioCueEditorDialog::buildBalance(QWidget* parent) {
  auto texts = AppLocalizations::current();
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new SectionHelpHeader(texts->balancePan(), texts->sendsSoundToLeft(), box));
  auto* p = panel(box);
  auto* row = new QHBoxLayout(p);
  row->setContentsMargins(12, 10, 12, 10);
  _balanceL = plainLabel("L", p, false);
  _balanceR = plainLabel("R", p, false);
  _balance = new QSlider(Qt::Horizontal, p);
  _balance->setObjectName("balanceSlider");
  _balance->setAccessibleName(qs(texts->balancePan()));
  // Thousandths on both sides of the centre: -250 is sent as -0.25, 0 is the middle and 1000 is
  // 1.0. The new slider already stands at 0, which lies inside this range, so it starts centred.
  _balance->setRange(-1000, 1000);
  connect(_balance, &QSlider::valueChanged, this, [this](int v) { _controller->setBalance(v / 1000.0); });
  _balanceValue = plainLabel("", p, false);
  _balanceValue->setObjectName("balanceValue");
  // A minimum width keeps the slider from changing length as shorter and longer values are shown.
  _balanceValue->setMinimumWidth(80);
  _balanceValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_balanceL);
  row->addWidget(_balance, 1);
  row->addWidget(_balanceR);
  row->addWidget(_balanceValue);
  col->addWidget(p);
  return box;
}

// Returns the panel itself with no outer box, and keeps it in _repeat, so the whole section can be
// shown or hidden through that one pointer.
QWidget* AudioCueEditorDialog::buildRepeat(QWidget* parent) {
  auto texts = AppLocalizations::current();
  _repeat = new QFrame(parent);
  _repeat->setObjectName("editorPanel");
  auto* col = new QVBoxLayout(_repeat);
  col->setContentsMargins(12, 10, 12, 10);
  auto* row = new QHBoxLayout;
  row->addWidget(plainLabel(texts->repeat(), _repeat, false));
  _repeatChoice = new QComboBox(_repeat);
  _repeatChoice->setObjectName("repeatChoice");
  _repeatChoice->setAccessibleName(qs(texts->repeat()));
  // The order of these two items carries meaning: the handler below reads index 1 as a finite loop
  // and index 0 as an endless one. Another item placed before them would shift that.
  _repeatChoice->addItem(qs(texts->infinite()));
  _repeatChoice->addItem(qs(texts->setQuantity()));
  // activated fires only when the user picks an item, not on setCurrentIndex, so showing the
  // stored choice does not call the controller again.
  connect(_repeatChoice, &QComboBox::activated, this, [this](int index) { _controller->setFiniteLoop(index == 1); });
  row->addWidget(_repeatChoice, 1);
  col->addLayout(row);
  // Groups the count field, its explanation and its error, so they can be hidden in one step when
  // the loop is endless.
  _countBox = new QWidget(_repeat);
  auto* countCol = new QVBoxLayout(_countBox);
  countCol->setContentsMargins(0, 0, 0, 0);
  countCol->addWidget(plainLabel(texts->totalPlays(), _countBox, false));
  _loopCount = new QLineEdit(_countBox);
  _loopCount->setObjectName("audio-loop-count");
  _loopCount->setAccessibleName(qs(texts->totalPlays()));
  _loopCount->setInputMethodHints(Qt::ImhDigitsOnly);
  // Sends the raw text at each keystroke and does not parse it here. The input hint above only
  // suggests a digit keyboard and rejects nothing, so the controller must cope with empty text and
  // letters.
  connect(_loopCount, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setLoopCountText(us(t)); });
  countCol->addWidget(_loopCount);
  auto* explain = plainLabel(texts->threeTimesPlaysThree(), _countBox);
  explain->setProperty("role", "hint");
  countCol->addWidget(explain);
  // The message is complete from the start, so reporting a bad count only takes a change of
  // visibility.
  _loopCountError = plainLabel(texts->enterWholeNumberFrom(), _countBox);
  _loopCountError->setObjectName("loopCountError");
  _loopCountError->setStyleSheet(QStringLiteral("color: %1;").arg(argb(editor_colours::kRed).name()));
  countCol->addWidget(_loopCountError);
  col->addWidget(_countBox);
  return _repeat;
}

// Builds the switch panel and, below it, a separate status panel with icon, text, progress bar and
// sync button. The status panel is a member, so it can be hidden as a whole while the switch stays
// in view.
QWidget* AudioCueEditorDialog::buildMirror(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 8, 0, 0);
  auto* p = panel(box);
  auto* row = new QHBoxLayout(p);
  row->setContentsMargins(12, 10, 12, 10);
  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  text->addWidget(plainLabel("Tocar no aparelho de som", p));
  auto* sub = plainLabel("Espelhamento de som: esta célula toca no outro aparelho. Se ele estiver desconectado, toca aqui.", p);
  sub->setProperty("role", "hint");
  text->addWidget(sub);
  row->addLayout(text, 1);
  _mirror = new QCheckBox(p);
  _mirror->setObjectName("mirrorSwitch");
  _mirror->setAccessibleName("Tocar no aparelho de som");
  // Once the indicator is styled Qt no longer draws its native check mark, so the background
  // colour alone tells on from off.
  _mirror->setStyleSheet(
      QStringLiteral("QCheckBox::indicator { width: 38px; height: 20px; border-radius: 10px; background: #4a525c; }"
                     "QCheckBox::indicator:checked { background: %1; }")
          .arg(argb(editor_colours::kAccent).name()));
  // toggled fires for setChecked as well as for clicks, so code that shows the stored state must
  // block this box's signals or it will call setMirrorEnabled itself.
  connect(_mirror, &QCheckBox::toggled, this, [this](bool on) { _controller->setMirrorEnabled(on); });
  row->addWidget(_mirror);
  col->addWidget(p);

  _mirrorPanel = panel(box);
  auto* status = new QVBoxLayout(_mirrorPanel);
  status->setContentsMargins(12, 10, 12, 10);
  auto* line = new QHBoxLayout;
  // Has a fixed size but no picture yet; holding the 20 by 20 space keeps the text beside it from
  // shifting when the icon is set or changed.
  _mirrorIcon = new QLabel(_mirrorPanel);
  _mirrorIcon->setFixedSize(20, 20);
  line->addWidget(_mirrorIcon);
  _mirrorText = plainLabel("", _mirrorPanel);
  _mirrorText->setObjectName("mirrorStatusText");
  line->addWidget(_mirrorText, 1);
  status->addLayout(line);
  _mirrorProgress = new QProgressBar(_mirrorPanel);
  _mirrorProgress->setObjectName("mirrorProgress");
  _mirrorProgress->setTextVisible(false);
  _mirrorProgress->setMaximumHeight(6);
  status->addWidget(_mirrorProgress);
  // Only requests the sync. Progress and result are not handled in this lambda; they have to reach
  // _mirrorText and _mirrorProgress from the controller's state.
  _sync = new QPushButton(materialIcon("sync", 18, QColor(0xe6, 0xea, 0xee)), "Sincronizar", _mirrorPanel);
  _sync->setObjectName("syncButton");
  connect(_sync, &QPushButton::clicked, this, [this] { _controller->syncSoundOutput(); });
  status->addWidget(_sync, 0, Qt::AlignLeft);
  col->addWidget(_mirrorPanel);
  return box;
}

}  // namespace corvane
