/*
 * Builds two small modal editors, one for a master fader cell and one for a wait cell, from shared
 * helpers for the title row, title field and button row. Each dialog wraps a model: its sliders
 * and fields write to the model, and render() writes the model's values back with the sliders'
 * signals blocked so that the two do not call each other in a loop. Save passes the model's result
 * to finish() and cancel passes none; finish() closes the dialog, answers the caller and schedules
 * the deletion.
 */
#include "app/editors/views/simple_cue_editor_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/editors/editor_numbers.h"
#include "app/editors/views/editor_style.h"
#include "app/texts/app_localizations.h"

namespace corvane {

using namespace editor_style;
namespace {

// Hands the two buttons back through its reference parameters, unconnected. The dialog owns the
// buttons, but the row has no parent until the caller adds it to a layout.
QHBoxLayout* buttonRow(QDialog* dialog, QPushButton*& cancel, QPushButton*& save) {
  auto t = AppLocalizations::current();
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel = new QPushButton(qs(t->cancel()), dialog);
  cancel->setObjectName("cancelButton");
  save = new QPushButton(qs(t->save()), dialog);
  save->setObjectName("saveButton");
  save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #0b1a1f; font-weight: 700; }")
                          .arg(argb(editor_colours::kAccent).name()));
  row->addWidget(cancel);
  row->addWidget(save);
  return row;
}

QHBoxLayout* titleRow(QWidget* parent, const QString& icon, const std::string& text, std::uint32_t colour) {
  auto* row = new QHBoxLayout;
  row->addWidget(iconLabel(icon, 26, argb(colour), parent));
  auto* label = plainLabel(text, parent);
  label->setStyleSheet("font-size: 16px; font-weight: 700;");
  row->addWidget(label, 1);
  return row;
}

QVBoxLayout* dialogColumn(QDialog* dialog) {
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(8);
  return col;
}

// The callback is moved into the connection and lives as long as it does. It hears typing only,
// because textEdited does not fire for setText(), so the dialogs can fill the field without
// calling it.
QLineEdit* titleField(QDialog* dialog, const std::string& name, std::function<void(std::string)> changed) {
  auto* field = new QLineEdit(dialog);
  field->setObjectName("titleField");
  field->setAccessibleName(qs(name));
  QObject::connect(field, &QLineEdit::textEdited, dialog,
                   [changed = std::move(changed)](const QString& text) { changed(us(text)); });
  return field;
}

// Cancel and save at the foot of the dialog, below whatever stretch is left.
template <typename Dialog>
void addButtonRow(QVBoxLayout* col, Dialog* dialog) {
  col->addStretch(1);
  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
  col->addLayout(buttonRow(dialog, cancel, save));
  // Taking the concrete dialog type lets the slots be named as &Dialog::pressCancel and
  // &Dialog::pressSave, so a dialog used here needs both as accessible members.
  QObject::connect(cancel, &QPushButton::clicked, dialog, &Dialog::pressCancel);
  QObject::connect(save, &QPushButton::clicked, dialog, &Dialog::pressSave);
}

}  // namespace

VolumeCueEditorDialog* VolumeCueEditorDialog::show(QWidget* parent, std::vector<SimpleCue> audioCells,
                                                   const SimpleCue& cue, Completion done) {
  auto* dialog = new VolumeCueEditorDialog(parent, VolumeCueEditorModel(std::move(audioCells), cue), std::move(done));
  dialog->open();
  return dialog;
}

VolumeCueEditorDialog::VolumeCueEditorDialog(QWidget* parent, VolumeCueEditorModel model, Completion done)
    : CueEditorDialog(parent, "volumeCueEditorDialog", std::move(done)), _model(std::move(model)) {
  auto t = AppLocalizations::current();
  resizeToFit(this, 480, 420);
  auto* col = dialogColumn(this);
  col->addLayout(titleRow(this, "volume_up", "Master Fader", 0xFF64FFDA));
  col->addWidget(sectionTitleLabel(t->title(), this));
  _title = titleField(this, t->title(), [this](std::string text) { _model.setTitle(std::move(text)); });
  col->addWidget(_title);
  auto* note = plainLabel(t->setsMasterFaderLevel(), this);
  note->setProperty("role", "hint");
  col->addWidget(note);
  col->addWidget(sectionTitleLabel(t->target(), this));
  _target = new QComboBox(this);
  _target->setObjectName("targetChoice");
  _target->setAccessibleName(qs(t->target()));
  // Sizes the box for about 12 characters instead of its longest entry, so a long cell title does
  // not widen the dialog.
  _target->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  _target->setMinimumContentsLength(12);
  // The first entry carries an empty id, which stands for no single target. It has to stay at
  // index 0, because render() falls back to that index.
  _target->addItem(qs(t->allMasterVolume()), QString());
  // Each entry stores the cell's id as its data, so two cells with the same title remain separate
  // choices.
  for (const auto& cell : _model.audioCells()) {
    _target->addItem(qs(cell.title().empty() ? t->untitledAudio() : cell.title()), qs(cell.id()));
  }
  // activated fires when the user picks an entry, not on setCurrentIndex(). The empty id of the
  // first entry is turned into nullopt here, any other id into a target.
  connect(_target, &QComboBox::activated, this, [this](int index) {
    const QString id = _target->itemData(index).toString();
    _model.setTarget(id.isEmpty() ? std::nullopt : std::optional<std::string>(us(id)));
    render();
  });
  col->addWidget(_target);
  _targetNote = plainLabel("", this);
  _targetNote->setObjectName("targetNote");
  _targetNote->setProperty("role", "hint");
  col->addWidget(_targetNote);
  _level = plainLabel("", this, false);
  _level->setObjectName("levelLabel");
  col->addWidget(_level);
  _volume = new QSlider(Qt::Horizontal, this);
  _volume->setObjectName("volumeSlider");
  _volume->setAccessibleName("Master Level");
  // The slider works in integers, so the level is held in thousandths: position 750 is a volume of
  // 0.75.
  _volume->setRange(0, 1000);
  connect(_volume, &QSlider::valueChanged, this, [this](int v) {
    _model.setVolume(v / 1000.0);
    render();
  });
  col->addWidget(_volume);
  _fadeLabel = plainLabel("", this, false);
  _fadeLabel->setObjectName("fadeTimeLabel");
  col->addWidget(_fadeLabel);
  _fade = new QSlider(Qt::Horizontal, this);
  _fade->setObjectName("fadeSlider");
  _fade->setAccessibleName("Fade Time");
  // Positions are milliseconds while the model takes seconds: 2500 is stored as 2.5.
  _fade->setRange(0, 10000);
  connect(_fade, &QSlider::valueChanged, this, [this](int ms) {
    _model.setFadeOut(ms / 1000.0);
    render();
  });
  col->addWidget(_fade);
  addButtonRow(col, this);
  // Comes last because render() uses every control created above, and it is what first puts the
  // model's values into them.
  render();
}

void VolumeCueEditorDialog::render() {
  if (finished()) return;
  auto t = AppLocalizations::current();
  // Written only when different, since setText() would move the cursor to the end of the field.
  if (_title->text() != qs(_model.title())) {
    const QSignalBlocker block(_title);
    _title->setText(qs(_model.title()));
  }
  {
    const QSignalBlocker block(_target);
    // Looks up the entry by id, with the empty id for no target. findData() gives -1 when nothing
    // matches, and max() turns that into 0, the first entry.
    const int index = _target->findData(_model.target() ? qs(*_model.target()) : QString());
    _target->setCurrentIndex(std::max(0, index));
  }
  _targetNote->setText(qs(_model.target() ? t->gainAppliedOnlyTo() : t->fadesGlobalMasterVolume()));
  _level->setText(qs(t->masterLevel(_model.levelPercent())));
  {
    const QSignalBlocker block(_volume);
    // Rounding matters because a product such as 289.9999 would be cut to 289 by the cast alone.
    // The blocker keeps the rounded position from being written back to the model.
    _volume->setValue(static_cast<int>(roundHalfAway(_model.volume() * 1000)));
  }
  _fadeLabel->setText(qs(t->fadeTime(formatOneDecimal(_model.fadeOut()))));
  {
    const QSignalBlocker block(_fade);
    _fade->setValue(static_cast<int>(roundHalfAway(_model.fadeOut() * 1000)));
  }
}

void VolumeCueEditorDialog::pressSave() { finish(_model.save()); }
void VolumeCueEditorDialog::pressCancel() { finish(std::nullopt); }

WaitCueEditorDialog* WaitCueEditorDialog::show(QWidget* parent, const SimpleCue& cue, Formatter format,
                                               Completion done) {
  // Calling an empty std::function throws, and the constructor's first render() already calls the
  // formatter, so the default is put in before the dialog is created.
  if (!format) format = formatWaitDuration;
  auto* dialog = new WaitCueEditorDialog(parent, WaitCueEditorModel(cue), std::move(format), std::move(done));
  dialog->open();
  return dialog;
}

WaitCueEditorDialog::WaitCueEditorDialog(QWidget* parent, WaitCueEditorModel model, Formatter format, Completion done)
    : CueEditorDialog(parent, "waitCueEditorDialog", std::move(done)), _model(std::move(model)),
      _format(std::move(format)) {
  auto t = AppLocalizations::current();
  resizeToFit(this, 440, 300);
  auto* col = dialogColumn(this);
  col->addLayout(titleRow(this, "hourglass_empty", t->configureWait(), editor_colours::kAmber));
  col->addWidget(sectionTitleLabel(t->title(), this));
  _title = titleField(this, t->title(), [this](std::string text) { _model.setTitle(std::move(text)); });
  col->addWidget(_title);
  _duration = plainLabel("", this, false);
  _duration->setObjectName("durationLabel");
  col->addWidget(_duration);
  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setObjectName("durationSlider");
  _slider->setAccessibleName(qs(t->configureWait()));
  _slider->setRange(static_cast<int>(WaitCueEditorModel::kMinMs), static_cast<int>(WaitCueEditorModel::kMaxMs));
  // These steps cover the keyboard and clicks beside the handle. Dragging can still stop on any
  // millisecond, which the handler below rounds.
  _slider->setSingleStep(500);
  _slider->setPageStep(500);
  // A drag to 1740 gives 3.48, rounds to 3 and stores 1500 ms; 1750 gives 3.5, rounds away from
  // zero to 4 and stores 2000 ms. The render() that follows then sets the handle from the model
  // again.
  connect(_slider, &QSlider::valueChanged, this, [this](int ms) {
    // The slider moves in 500 ms steps, as its 59 divisions do.
    _model.setDuration(static_cast<double>(roundHalfAway(ms / 500.0) * 500));
    render();
  });
  col->addWidget(_slider);
  addButtonRow(col, this);
  // Here the title is filled in once, because this dialog's render() leaves the field alone.
  if (_title) _title->setText(qs(_model.title()));
  render();
}

void WaitCueEditorDialog::render() {
  if (finished()) return;
  auto t = AppLocalizations::current();
  _duration->setText(qs(t->durationWait(_format(_model.durationMs()))));
  // Lives to the end of the function, so setValue() does not start the handler, which would round
  // again and call render() from within itself.
  const QSignalBlocker block(_slider);
  _slider->setValue(static_cast<int>(_model.sliderValue()));
}

// A second press does no harm to the answer already given, because finish() ignores every call
// after the first.
void WaitCueEditorDialog::pressSave() { finish(_model.save()); }
void WaitCueEditorDialog::pressCancel() { finish(std::nullopt); }

}  // namespace corvane
