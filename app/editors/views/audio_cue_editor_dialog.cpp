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
#include "app/editors/views/editor_style.h"
#include "app/editors/views/trim_range_strip.h"
#include "app/shell/views/file_dialog_start.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

using namespace editor_style;
namespace {

constexpr std::uint32_t kColourChoices[] = {0xFF448AFF, 0xFF00E5FF, 0xFF69F0AE, 0xFFEEFF41, 0xFFFFD740, 0xFFEA80FC,
                                            0xFFB388FF, 0xFF82B1FF, 0xFF64FFDA, 0xFFCCFF90, 0xFFFFFF00, 0xFF80D8FF};

int toMs(double seconds) { return static_cast<int>(roundHalfAway(seconds * 1000.0)); }

QFrame* panel(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName("editorPanel");
  return f;
}

QString upper(const std::string& text) { return qs(text).toUpper(); }

void setTextIfChanged(QLineEdit* field, const std::string& text) {
  if (field->text() == qs(text)) return;
  const QSignalBlocker block(field);
  field->setText(qs(text));
}

void setSlider(QSlider* slider, int min, int max, int value) {
  const QSignalBlocker block(slider);
  slider->setRange(min, std::max(min, max));
  slider->setValue(std::clamp(value, min, std::max(min, max)));
}

QToolButton* toolButton(const QString& icon, const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(materialIcon(icon, 22, QColor(0xe6, 0xea, 0xee)));
  b->setIconSize(QSize(22, 22));
  b->setAutoRaise(true);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  return b;
}

}  // namespace

QString formatPlayerTime(std::optional<std::int64_t> ms) {
  if (!ms || *ms < 0) return QStringLiteral("--:--");
  const std::int64_t s = *ms / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

std::function<void(AudioPickRequest, std::function<void(std::optional<PickedAudioFile>)>)> systemAudioPicker(
    QWidget* parent) {
  QPointer<QWidget> owner(parent);
  return [owner](AudioPickRequest request, std::function<void(std::optional<PickedAudioFile>)> done) {
    auto once = std::make_shared<std::function<void(std::optional<PickedAudioFile>)>>(std::move(done));
    auto answer = [once](std::optional<PickedAudioFile> result) {
      if (!*once) return;
      auto fn = std::move(*once);
      *once = nullptr;
      fn(std::move(result));
    };
    QStringList patterns;
    for (const auto& ext : request.extensions) patterns << QStringLiteral("*.") + qs(ext);
    const QString filter = QStringLiteral("Audio (%1)").arg(patterns.join(' '));
    // An empty folder: where the last sound was picked.
    auto pick = [owner, filter, answer](const QString& title, const QString& folder) {
      auto* dialog = new QFileDialog(owner, title, QString(), filter);
      dialog->setObjectName("audioFileDialog");
      dialog->setFileMode(QFileDialog::ExistingFile);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      startFileDialogIn(dialog, FileDialogKind::audio);
      if (!folder.isEmpty()) dialog->setDirectory(folder);
      QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& file) {
        answer(PickedAudioFile{us(file), us(QFileInfo(file).fileName()), false});
      });
      QObject::connect(dialog, &QDialog::finished, dialog, [answer](int) { answer(std::nullopt); });
      dialog->open();
    };
    auto texts = AppLocalizations::current();
    if (!request.offerCurrentFolder) {
      pick(qs(request.title), QString());
      return;
    }
    auto* choice = new QDialog(owner);
    choice->setObjectName("replaceChoiceDialog");
    choice->setAttribute(Qt::WA_DeleteOnClose);
    styleEditorDialog(choice);
    choice->setWindowTitle(qs(texts->replaceFile()));
    auto* col = new QVBoxLayout(choice);
    auto* heading = plainLabel(texts->replaceFile(), choice);
    heading->setStyleSheet("font-weight: 700; font-size: 15px;");
    col->addWidget(heading);
    col->addWidget(plainLabel(texts->selectNewAudioFile(), choice));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* other = new QPushButton(qs(texts->otherSource()), choice);
    other->setObjectName("replaceOtherSource");
    auto* direct = new QPushButton(materialIcon("folder_open", 18, QColor(0x0b, 0x1a, 0x1f)),
                                   qs(texts->openCurrentFolder()), choice);
    direct->setObjectName("replaceOpenCurrentFolder");
    direct->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #0b1a1f; }").arg(argb(editor_colours::kAccent).name()));
    row->addWidget(other);
    row->addWidget(direct);
    col->addLayout(row);
    const QString folder = qs(request.folder);
    const QString replaceTitle = qs(texts->replaceFile());
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(other, &QPushButton::clicked, choice, [choice, chosen, pick, replaceTitle] {
      *chosen = true;
      choice->accept();
      pick(replaceTitle, QString());
    });
    QObject::connect(direct, &QPushButton::clicked, choice, [choice, chosen, pick, replaceTitle, folder] {
      *chosen = true;
      choice->accept();
      pick(replaceTitle, folder);
    });
    QObject::connect(choice, &QDialog::finished, choice, [chosen, answer](int) {
      if (!*chosen) answer(std::nullopt);
    });
    choice->open();
  };
}

AudioCueEditorDialog* AudioCueEditorDialog::show(QWidget* parent, AudioCueEditorServices services, const SimpleCue& cue,
                                                 FolderProvider folderProvider, EditorNotify notify, double showVolume,
                                                 double speechVolume, Completion done) {
  Loop& loop = *services.loop;
  if (!services.pickAudio) services.pickAudio = systemAudioPicker(parent);
  auto controller = std::make_shared<AudioCueEditorController>(std::move(services), cue, std::move(folderProvider),
                                                               std::move(notify), showVolume, speechVolume);
  auto* dialog = new AudioCueEditorDialog(parent, std::move(controller), loop, std::move(done));
  if (parent) {
    // Small screens (1024 x 600): the content scrolls, the dialog stays inside the window.
    const QSize room = parent->window()->size();
    dialog->resize(std::min(640, room.width() - 24), std::min(680, room.height() - 24));
  }
  dialog->open();
  // The file loads once the dialog is on screen.
  QPointer<AudioCueEditorDialog> guard(dialog);
  loop.post([guard] {
    if (guard && !guard->_finished) guard->_controller->attachPreview();
  });
  return dialog;
}

AudioCueEditorDialog::AudioCueEditorDialog(QWidget* parent, std::shared_ptr<AudioCueEditorController> controller,
                                           Loop& loop, Completion done)
    : QDialog(parent),
      _controller(std::move(controller)),
      _loop(loop),
      _done(std::move(done)),
      _texts(AppLocalizations::current()) {
  setObjectName("audioCueEditorDialog");
  setModal(true);
  styleEditorDialog(this);
  build();
  _changes = _controller->onChanged([this] { render(); });
  render();
}

AudioCueEditorDialog::~AudioCueEditorDialog() {
  // Gone with its parent before it was closed: the preview still stops, the copies still go
  // and the caller still hears that nothing was edited.
  if (!_finished) {
    _finished = true;
    _changes.cancel();
    _controller->cancel();
    struct Local {
      static Task<void> run(std::shared_ptr<AudioCueEditorController> controller, Completion done) {
        Task<void> closing = controller->close();
        co_await std::move(closing);
        if (done) done(std::nullopt);
      }
    };
    spawn(Local::run(_controller, _done));
  }
}

void AudioCueEditorDialog::build() {
  auto texts = AppLocalizations::current();
  setWindowTitle(qs(texts->audioEditor()));
  resize(640, 680);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);

  auto* header = new QHBoxLayout;
  header->addWidget(iconLabel("tune", 22, argb(editor_colours::kAccent), this));
  auto* heading = plainLabel(texts->audioEditor(), this, false);
  heading->setStyleSheet("font-size: 15px; font-weight: 700; letter-spacing: 1px;");
  header->addWidget(heading, 1);
  _close = toolButton("close", "closeButton", qs(texts->close()), this);
  connect(_close, &QToolButton::clicked, this, [this] {
    _controller->cancel();
    finish(std::nullopt);
  });
  header->addWidget(_close);
  outer->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("editorScroll");
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName("editorContent");
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 8, 0);
  col->setSpacing(8);

  // Name and colour.
  col->addWidget(sectionTitleLabel(texts->cellName(), content));
  auto* nameRow = new QHBoxLayout;
  _title = new QLineEdit(content);
  _title->setObjectName("titleField");
  _title->setPlaceholderText(qs(texts->tapToNameCue()));
  _title->setAccessibleName(qs(texts->cellName()));
  connect(_title, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setTitle(us(t)); });
  nameRow->addWidget(_title, 1);
  _colour = toolButton("palette", "colorButton", qs(texts->color()), content);
  _colourMenu = new QMenu(_colour);
  _colourMenu->setObjectName("colorMenu");
  auto* restore = _colourMenu->addAction(qs(texts->restoreDefault()));
  restore->setObjectName("colorRestoreDefault");
  connect(restore, &QAction::triggered, this, [this] { _controller->setColor(std::nullopt); });
  for (std::size_t i = 0; i < std::size(kColourChoices); ++i) {
    const std::uint32_t colour = kColourChoices[i];
    QPixmap dot(14, 14);
    dot.fill(Qt::transparent);
    {
      QPainter p(&dot);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(argb(colour));
      p.setPen(Qt::NoPen);
      p.drawEllipse(0, 0, 14, 14);
    }
    auto* action = _colourMenu->addAction(QIcon(dot), qs(texts->color()));
    action->setObjectName(QStringLiteral("colorOption%1").arg(i));
    connect(action, &QAction::triggered, this, [this, colour] { _controller->setColor(static_cast<std::int64_t>(colour)); });
  }
  connect(_colour, &QToolButton::clicked, this, [this] { _colourMenu->popup(_colour->mapToGlobal(QPoint(0, _colour->height()))); });
  nameRow->addWidget(_colour);
  col->addLayout(nameRow);

  // The file row.
  _fileRow = new QPushButton(content);
  _fileRow->setObjectName("fileRow");
  _fileRow->setAccessibleName(qs(texts->replaceFile()));
  auto* fileLayout = new QHBoxLayout(_fileRow);
  fileLayout->setContentsMargins(10, 4, 10, 4);
  fileLayout->addWidget(iconLabel("audio_file", 20, argb(editor_colours::kAccent), _fileRow));
  _fileLabel = plainLabel("", _fileRow, false);
  _fileLabel->setObjectName("fileLabel");
  _fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  fileLayout->addWidget(_fileLabel, 1);
  auto* replace = plainLabel(texts->replace(), _fileRow, false);
  replace->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(argb(editor_colours::kAccent).name()));
  fileLayout->addWidget(replace);
  _fileRow->setMinimumHeight(40);
  connect(_fileRow, &QPushButton::clicked, this, [this] { _controller->replaceFile(); });
  col->addWidget(_fileRow);

  col->addWidget(buildPreviewAndTrim(content));
  col->addWidget(buildFades(content));
  col->addWidget(buildVolume(content));
  col->addWidget(buildBalance(content));
  _behavior = new CueBehaviorSwitches(
      true, [this](CueAutomationOption o, bool on) { _controller->setAutomation(o, on); }, content);
  col->addWidget(_behavior);
  col->addWidget(buildRepeat(content));
  col->addWidget(buildMirror(content));
  _delay = new CueDelaySection({[this](std::int64_t ms) { _controller->setDelayMs(ms); },
                                [this](std::string t) { _controller->setDelayText(std::move(t)); },
                                [this] { _controller->finishDelayEditing(); }},
                               content);
  col->addWidget(_delay);
  col->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _cancel = new QPushButton(upper(texts->cancel()), this);
  _cancel->setObjectName("cancelButton");
  connect(_cancel, &QPushButton::clicked, this, &AudioCueEditorDialog::pressCancel);
  _save = new QPushButton(upper(texts->save()), this);
  _save->setObjectName("saveButton");
  _save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #0b1a1f; font-weight: 700; }"
                                      "QPushButton:disabled { background: #3a424d; color: #6b7480; }")
                           .arg(argb(editor_colours::kAccent).name()));
  connect(_save, &QPushButton::clicked, this, &AudioCueEditorDialog::pressSave);
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  outer->addLayout(buttons);
}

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
  connect(_play, &QToolButton::clicked, this, [this] { _controller->togglePreview(); });
  connect(_stop, &QToolButton::clicked, this, [this] { _controller->stopPreview(); });
  connect(_back10, &QToolButton::clicked, this, [this] {
    const double at = static_cast<double>(_controller->previewPositionMs()) / 1000.0 - 10;
    _controller->seekPreview(std::clamp(at, 0.0, static_cast<double>(_controller->previewDurationMs()) / 1000.0));
  });
  connect(_forward10, &QToolButton::clicked, this, [this] {
    const double at = static_cast<double>(_controller->previewPositionMs()) / 1000.0 + 10;
    _controller->seekPreview(std::clamp(at, 0.0, static_cast<double>(_controller->previewDurationMs()) / 1000.0));
  });
  auto* playerCol = new QVBoxLayout;
  _previewTitle = plainLabel("", p, false);
  _previewTitle->setObjectName("previewTitle");
  _previewTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  playerCol->addWidget(_previewTitle);
  auto* seekRow = new QHBoxLayout;
  _position = new QSlider(Qt::Horizontal, p);
  _position->setObjectName("previewPositionSlider");
  _position->setAccessibleName(qs(texts->cuePreview()));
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
  connect(_start, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setStartText(us(t)); });
  connect(_end, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setEndText(us(t)); });
  connect(_start, &QLineEdit::editingFinished, this, [this] { _controller->submitStart(); });
  connect(_end, &QLineEdit::editingFinished, this, [this] { _controller->submitEnd(); });
  grid->addWidget(_start, 1, 0);
  grid->addWidget(_end, 1, 1);
  _duration = plainLabel("", p, false);
  _duration->setObjectName("trimDurationLabel");
  _duration->setAlignment(Qt::AlignCenter);
  _duration->setStyleSheet("font-family: 'DejaVu Sans Mono', monospace; font-weight: 600;");
  grid->addWidget(_duration, 1, 2);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  inner->addLayout(grid);
  col->addWidget(p);
  return box;
}

QWidget* AudioCueEditorDialog::buildFades(QWidget* parent) {
  auto texts = AppLocalizations::current();
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new SectionHelpHeader(texts->fades(), texts->smoothInAndOut(), box));
  auto* p = panel(box);
  auto* grid = new QGridLayout(p);
  grid->setContentsMargins(12, 10, 12, 10);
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
  connect(_fadeIn, &QSlider::valueChanged, this, [this](int ms) { _controller->setFadeIn(ms / 1000.0); });
  connect(_fadeOut, &QSlider::valueChanged, this, [this](int ms) { _controller->setFadeOut(ms / 1000.0); });
  _fadesWarning = plainLabel("", p);
  _fadesWarning->setObjectName("fadesWarning");
  _fadesWarning->setStyleSheet(QStringLiteral("color: %1;").arg(argb(editor_colours::kAmber).name()));
  grid->addWidget(_fadesWarning, 2, 0, 1, 3);
  col->addWidget(p);
  return box;
}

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
  const std::optional<std::string> values[] = {std::nullopt, std::string("show"), std::string("speech")};
  for (int i = 0; i < 3; ++i) {
    _presets[i] = new QPushButton(labels[i], p);
    _presets[i]->setObjectName(names[i]);
    _presets[i]->setCheckable(true);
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
  _balance->setRange(-1000, 1000);
  connect(_balance, &QSlider::valueChanged, this, [this](int v) { _controller->setBalance(v / 1000.0); });
  _balanceValue = plainLabel("", p, false);
  _balanceValue->setObjectName("balanceValue");
  _balanceValue->setMinimumWidth(80);
  _balanceValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_balanceL);
  row->addWidget(_balance, 1);
  row->addWidget(_balanceR);
  row->addWidget(_balanceValue);
  col->addWidget(p);
  return box;
}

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
  _repeatChoice->addItem(qs(texts->infinite()));
  _repeatChoice->addItem(qs(texts->setQuantity()));
  connect(_repeatChoice, &QComboBox::activated, this, [this](int index) { _controller->setFiniteLoop(index == 1); });
  row->addWidget(_repeatChoice, 1);
  col->addLayout(row);
  _countBox = new QWidget(_repeat);
  auto* countCol = new QVBoxLayout(_countBox);
  countCol->setContentsMargins(0, 0, 0, 0);
  countCol->addWidget(plainLabel(texts->totalPlays(), _countBox, false));
  _loopCount = new QLineEdit(_countBox);
  _loopCount->setObjectName("audio-loop-count");
  _loopCount->setAccessibleName(qs(texts->totalPlays()));
  _loopCount->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(_loopCount, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setLoopCountText(us(t)); });
  countCol->addWidget(_loopCount);
  auto* explain = plainLabel(texts->threeTimesPlaysThree(), _countBox);
  explain->setProperty("role", "hint");
  countCol->addWidget(explain);
  _loopCountError = plainLabel(texts->enterWholeNumberFrom(), _countBox);
  _loopCountError->setObjectName("loopCountError");
  _loopCountError->setStyleSheet(QStringLiteral("color: %1;").arg(argb(editor_colours::kRed).name()));
  countCol->addWidget(_loopCountError);
  col->addWidget(_countBox);
  return _repeat;
}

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
  _mirror->setStyleSheet(
      QStringLiteral("QCheckBox::indicator { width: 38px; height: 20px; border-radius: 10px; background: #4a525c; }"
                     "QCheckBox::indicator:checked { background: %1; }")
          .arg(argb(editor_colours::kAccent).name()));
  connect(_mirror, &QCheckBox::toggled, this, [this](bool on) { _controller->setMirrorEnabled(on); });
  row->addWidget(_mirror);
  col->addWidget(p);

  _mirrorPanel = panel(box);
  auto* status = new QVBoxLayout(_mirrorPanel);
  status->setContentsMargins(12, 10, 12, 10);
  auto* line = new QHBoxLayout;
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
  _sync = new QPushButton(materialIcon("sync", 18, QColor(0xe6, 0xea, 0xee)), "Sincronizar", _mirrorPanel);
  _sync->setObjectName("syncButton");
  connect(_sync, &QPushButton::clicked, this, [this] { _controller->syncSoundOutput(); });
  status->addWidget(_sync, 0, Qt::AlignLeft);
  col->addWidget(_mirrorPanel);
  return box;
}

void AudioCueEditorDialog::render() {
  if (_finished) return;
  // The language stays as it was when the dialog opened; render runs on every position report.
  const AppLocalizations* texts = _texts.get();
  const auto& v = _controller->values();
  const bool busy = isBusy(v);

  _close->setEnabled(!busy);
  _cancel->setEnabled(!busy);
  _save->setEnabled(canSave(v));
  _fileRow->setEnabled(!busy);

  setTextIfChanged(_title, v.title);
  _title->setProperty("empty", v.title.empty());
  _title->style()->unpolish(_title);
  _title->style()->polish(_title);
  _colour->setIcon(materialIcon("palette", 22, v.colorValue ? argb(static_cast<std::uint32_t>(*v.colorValue))
                                                            : QColor(0xe6, 0xea, 0xee)));
  _fileLabel->setText(_fileLabel->fontMetrics().elidedText(qs(v.fileLabel), Qt::ElideRight,
                                                           std::max(60, _fileLabel->width())));
  _fileLabel->setToolTip(qs(v.fileLabel));

  // The docked player.
  _previewTitle->setText(qs(v.title.empty() ? v.fileLabel : v.title));
  const bool playing = _controller->previewIsPlaying();
  _play->setIcon(materialIcon(playing ? "pause" : "play_arrow", 30,
                              v.audioLoaded ? argb(editor_colours::kAccent) : QColor(0x6b, 0x74, 0x80)));
  _play->setEnabled(v.audioLoaded);
  const auto durationMs = _controller->previewDurationMs();
  const auto positionMs = _controller->previewPositionMs();
  if (!_position->isSliderDown()) setSlider(_position, 0, static_cast<int>(durationMs), static_cast<int>(positionMs));
  _time->setText(formatPlayerTime(positionMs) + " / " +
                 formatPlayerTime(v.durationKnown ? std::optional<std::int64_t>(durationMs) : std::nullopt));

  // Trim.
  _rangeText->setText(qs(formatTrimTime(v.trimStart) + " – " + formatTrimTime(v.trimEnd)));
  _strip->render({v.clipDuration, v.trimStart, v.trimEnd, v.fadeIn, v.fadeOut});
  // While typing, the controller holds the typed text, so this never fights the keyboard;
  // after a refused time it puts the current one back.
  setTextIfChanged(_start, v.startText);
  setTextIfChanged(_end, v.endText);
  _duration->setText(qs(formatTrimTime(std::clamp(v.trimEnd - v.trimStart, 0.0, v.clipDuration))));

  // Fades.
  const auto limits = fadeLimits(v.trimStart, v.trimEnd, v.fadeIn, v.fadeOut);
  setSlider(_fadeIn, 0, toMs(limits.inMax), toMs(v.fadeIn));
  setSlider(_fadeOut, 0, toMs(limits.outMax), toMs(v.fadeOut));
  _fadeInValue->setText(qs(formatOneDecimal(v.fadeIn) + "s"));
  _fadeOutValue->setText(qs(formatOneDecimal(v.fadeOut) + "s"));
  const auto warning = fadesWarningPercent(v.fadeIn, v.fadeOut, limits.clip);
  _fadesWarning->setVisible(warning.has_value());
  if (warning) _fadesWarning->setText(qs(texts->fadesUseOfClip(*warning)));

  // Volume.
  const QColor helpColour = v.volumeHelpOpen ? argb(editor_colours::kAccent) : QColor(0x9a, 0xa4, 0xae);
  _volumeHelp->setIcon(materialIcon(v.volumeHelpOpen ? "help" : "help_outline", 14, helpColour));
  _volumeHelp->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 10px; border: none; }").arg(helpColour.name()));
  _volumeHelpBox->setVisible(v.volumeHelpOpen);
  const int chosen = !v.volumePreset ? 0 : *v.volumePreset == "show" ? 1 : 2;
  for (int i = 0; i < 3; ++i) _presets[i]->setChecked(i == chosen);
  const bool manual = !v.volumePreset;
  const QColor volumeColour = manual ? argb(editor_colours::kAccent) : QColor(0x80, 0x88, 0x90);
  setIcon(_volumeIcon, "volume_up", 20, volumeColour);
  _volume->setEnabled(manual);
  setSlider(_volume, 0, 1000, toMs(v.shownVolume));
  _volumeValue->setText(QString::number(roundHalfAway(v.shownVolume * 100)) + "%");
  _volumeValue->setStyleSheet(QStringLiteral("color: %1;").arg(volumeColour.name()));

  // Balance.
  setSlider(_balance, -1000, 1000, toMs(v.balance));
  const auto side = balanceSideText(v.balance);
  _balanceValue->setText(qs(side ? *side : texts->center()));
  const QString on = QStringLiteral("color: %1; font-weight: 700;").arg(argb(editor_colours::kAccent).name());
  const QString dim = QStringLiteral("color: #6b7480;");
  _balanceL->setStyleSheet(v.balance < -0.01 ? on : dim);
  _balanceR->setStyleSheet(v.balance > 0.01 ? on : dim);

  _behavior->render(v.loop, v.triggerNext, v.triggerNextInstant);
  _repeat->setVisible(v.loop);
  {
    const QSignalBlocker block(_repeatChoice);
    _repeatChoice->setCurrentIndex(v.finiteLoop ? 1 : 0);
  }
  _countBox->setVisible(v.finiteLoop);
  setTextIfChanged(_loopCount, v.loopCountText);
  _loopCountError->setVisible(!validLoopCount(v));

  {
    const QSignalBlocker block(_mirror);
    _mirror->setChecked(v.mirrorEnabled);
  }
  _mirrorPanel->setVisible(v.mirrorEnabled);
  if (v.mirrorEnabled) {
    const auto panelState = _controller->soundOutputPanel();
    const bool ready = panelState.status == SoundMirrorStatus::ready;
    const QColor colour = ready ? argb(editor_colours::kMirrorReady)
                          : panelState.status == SoundMirrorStatus::pending ? argb(editor_colours::kOrange)
                                                                            : argb(editor_colours::kDim);
    setIcon(_mirrorIcon, ready ? "check_circle" : "sync_problem", 20, colour);
    _mirrorText->setText(qs(panelState.text));
    _mirrorText->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    _mirrorProgress->setVisible(panelState.syncing);
    if (panelState.progress) {
      _mirrorProgress->setRange(0, 100);
      _mirrorProgress->setValue(static_cast<int>(roundHalfAway(*panelState.progress * 100)));
    } else {
      _mirrorProgress->setRange(0, 0);
    }
    _sync->setEnabled(panelState.syncEnabled);
  }
  _delay->render(v.delayMs, v.delayText);
}

void AudioCueEditorDialog::pressSave() {
  if (_finished) return;
  auto result = _controller->save();
  if (!result) return;
  finish(std::move(result));
}

void AudioCueEditorDialog::pressCancel() {
  if (_finished || isBusy(_controller->values())) return;
  _controller->cancel();
  finish(std::nullopt);
}

void AudioCueEditorDialog::reject() {
  // A back action while a file loads or copies is refused; otherwise it is Cancel.
  if (_finished || isBusy(_controller->values())) return;
  pressCancel();
}

void AudioCueEditorDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is the show's panic key, never this dialog's cancel.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  // Return confirms the field it was typed in, never the whole dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AudioCueEditorDialog::closeEvent(QCloseEvent* event) {
  if (!_finished) {
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

void AudioCueEditorDialog::finish(std::optional<SimpleCue> result) {
  if (_finished) return;
  _finished = true;
  _changes.cancel();
  QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
  struct Local {
    static Task<void> run(std::shared_ptr<AudioCueEditorController> controller, QPointer<AudioCueEditorDialog> dialog,
                          Completion done, std::optional<SimpleCue> value) {
      Task<void> closing = controller->close();
      co_await std::move(closing);
      if (done) done(std::move(value));
      if (dialog) dialog->deleteLater();
    }
  };
  spawn(Local::run(_controller, QPointer<AudioCueEditorDialog>(this), _done, std::move(result)));
}

}  // namespace corvane
