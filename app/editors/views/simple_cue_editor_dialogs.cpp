#include "app/editors/views/simple_cue_editor_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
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

bool swallowEscape(QKeyEvent* event) {
  // Escape belongs to the show's panic, never to a dialog's cancel.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return true;
  }
  // Return confirms the field it was typed in, never the whole dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return true;
  }
  return false;
}

}  // namespace

VolumeCueEditorDialog* VolumeCueEditorDialog::show(QWidget* parent, std::vector<SimpleCue> audioCells,
                                                   const SimpleCue& cue, Completion done) {
  auto* dialog = new VolumeCueEditorDialog(parent, VolumeCueEditorModel(std::move(audioCells), cue), std::move(done));
  dialog->open();
  return dialog;
}

VolumeCueEditorDialog::VolumeCueEditorDialog(QWidget* parent, VolumeCueEditorModel model, Completion done)
    : QDialog(parent), _model(std::move(model)), _done(std::move(done)) {
  setObjectName("volumeCueEditorDialog");
  setModal(true);
  styleEditorDialog(this);
  auto t = AppLocalizations::current();
  resize(480, 420);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(8);
  col->addLayout(titleRow(this, "volume_up", "Master Fader", 0xFF64FFDA));
  col->addWidget(sectionTitleLabel(t->title(), this));
  _title = new QLineEdit(this);
  _title->setObjectName("titleField");
  _title->setAccessibleName(qs(t->title()));
  connect(_title, &QLineEdit::textEdited, this, [this](const QString& text) { _model.setTitle(us(text)); });
  col->addWidget(_title);
  auto* note = plainLabel(t->setsMasterFaderLevel(), this);
  note->setProperty("role", "hint");
  col->addWidget(note);
  col->addWidget(sectionTitleLabel(t->target(), this));
  _target = new QComboBox(this);
  _target->setObjectName("targetChoice");
  _target->setAccessibleName(qs(t->target()));
  _target->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  _target->setMinimumContentsLength(12);
  _target->addItem(qs(t->allMasterVolume()), QString());
  for (const auto& cell : _model.audioCells()) {
    _target->addItem(qs(cell.title().empty() ? t->untitledAudio() : cell.title()), qs(cell.id()));
  }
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
  _fade->setRange(0, 10000);
  connect(_fade, &QSlider::valueChanged, this, [this](int ms) {
    _model.setFadeOut(ms / 1000.0);
    render();
  });
  col->addWidget(_fade);
  col->addStretch(1);
  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
  col->addLayout(buttonRow(this, cancel, save));
  connect(cancel, &QPushButton::clicked, this, &VolumeCueEditorDialog::pressCancel);
  connect(save, &QPushButton::clicked, this, &VolumeCueEditorDialog::pressSave);
  render();
}

void VolumeCueEditorDialog::render() {
  if (_finished) return;
  auto t = AppLocalizations::current();
  if (_title->text() != qs(_model.title())) {
    const QSignalBlocker block(_title);
    _title->setText(qs(_model.title()));
  }
  {
    const QSignalBlocker block(_target);
    const int index = _target->findData(_model.target() ? qs(*_model.target()) : QString());
    _target->setCurrentIndex(std::max(0, index));
  }
  _targetNote->setText(qs(_model.target() ? t->gainAppliedOnlyTo() : t->fadesGlobalMasterVolume()));
  _level->setText(qs(t->masterLevel(_model.levelPercent())));
  {
    const QSignalBlocker block(_volume);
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

void VolumeCueEditorDialog::keyPressEvent(QKeyEvent* event) {
  if (!swallowEscape(event)) QDialog::keyPressEvent(event);
}

VolumeCueEditorDialog::~VolumeCueEditorDialog() {
  // Gone with its parent before it was closed: the caller still hears that nothing changed.
  if (!_finished) {
    _finished = true;
    if (_done) _done(std::nullopt);
  }
}

void VolumeCueEditorDialog::finish(std::optional<SimpleCue> result) {
  if (_finished) return;
  _finished = true;
  QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
  if (_done) _done(std::move(result));
  deleteLater();
}

WaitCueEditorDialog* WaitCueEditorDialog::show(QWidget* parent, const SimpleCue& cue, Formatter format,
                                               Completion done) {
  if (!format) format = formatWaitDuration;
  auto* dialog = new WaitCueEditorDialog(parent, WaitCueEditorModel(cue), std::move(format), std::move(done));
  dialog->open();
  return dialog;
}

WaitCueEditorDialog::WaitCueEditorDialog(QWidget* parent, WaitCueEditorModel model, Formatter format, Completion done)
    : QDialog(parent), _model(std::move(model)), _format(std::move(format)), _done(std::move(done)) {
  setObjectName("waitCueEditorDialog");
  setModal(true);
  styleEditorDialog(this);
  auto t = AppLocalizations::current();
  resize(440, 300);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(8);
  col->addLayout(titleRow(this, "hourglass_empty", t->configureWait(), editor_colours::kAmber));
  col->addWidget(sectionTitleLabel(t->title(), this));
  _title = new QLineEdit(this);
  _title->setObjectName("titleField");
  _title->setAccessibleName(qs(t->title()));
  connect(_title, &QLineEdit::textEdited, this, [this](const QString& text) { _model.setTitle(us(text)); });
  col->addWidget(_title);
  _duration = plainLabel("", this, false);
  _duration->setObjectName("durationLabel");
  col->addWidget(_duration);
  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setObjectName("durationSlider");
  _slider->setAccessibleName(qs(t->configureWait()));
  _slider->setRange(static_cast<int>(WaitCueEditorModel::kMinMs), static_cast<int>(WaitCueEditorModel::kMaxMs));
  _slider->setSingleStep(500);
  _slider->setPageStep(500);
  connect(_slider, &QSlider::valueChanged, this, [this](int ms) {
    // The slider moves in 500 ms steps, as its 59 divisions do.
    _model.setDuration(static_cast<double>(roundHalfAway(ms / 500.0) * 500));
    render();
  });
  col->addWidget(_slider);
  col->addStretch(1);
  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
  col->addLayout(buttonRow(this, cancel, save));
  connect(cancel, &QPushButton::clicked, this, &WaitCueEditorDialog::pressCancel);
  connect(save, &QPushButton::clicked, this, &WaitCueEditorDialog::pressSave);
  if (_title) _title->setText(qs(_model.title()));
  render();
}

void WaitCueEditorDialog::render() {
  if (_finished) return;
  auto t = AppLocalizations::current();
  _duration->setText(qs(t->durationWait(_format(_model.durationMs()))));
  const QSignalBlocker block(_slider);
  _slider->setValue(static_cast<int>(_model.sliderValue()));
}

void WaitCueEditorDialog::pressSave() { finish(_model.save()); }
void WaitCueEditorDialog::pressCancel() { finish(std::nullopt); }

void WaitCueEditorDialog::keyPressEvent(QKeyEvent* event) {
  if (!swallowEscape(event)) QDialog::keyPressEvent(event);
}

WaitCueEditorDialog::~WaitCueEditorDialog() {
  // Gone with its parent before it was closed: the caller still hears that nothing changed.
  if (!_finished) {
    _finished = true;
    if (_done) _done(std::nullopt);
  }
}

void WaitCueEditorDialog::finish(std::optional<SimpleCue> result) {
  if (_finished) return;
  _finished = true;
  QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
  if (_done) _done(std::move(result));
  deleteLater();
}

}  // namespace corvane
