/*
 * Shows an audio cue's values in a dialog, passes edits to the controller and reports the outcome
 * once through a callback. show() creates the controller and the dialog, opens it and posts the
 * loading of the preview to the loop. Edits go to the controller, whose change notice calls
 * render(), and render() redraws the controls from the controller's values. Save, Cancel, the
 * close button and back actions end in finish(), which closes the controller in a coroutine before
 * the callback runs. _finished guards that path and the destructor, so the result is not delivered
 * twice. The file also holds the default file picker and the player's time format.
 */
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
#include "app/shell/views/page_wheel.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

using namespace editor_style;
using namespace audio_editor_kit;

// Part seconds are cut off and minutes are not split into hours: 125000 gives "2:05", 59999 gives
// "0:59" and 3600000 gives "60:00". A negative time counts as unknown.
QString formatPlayerTime(std::optional<std::int64_t> ms) {
  if (!ms || *ms < 0) return QStringLiteral("--:--");
  const std::int64_t s = *ms / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

std::function<void(AudioPickRequest, std::function<void(std::optional<PickedAudioFile>)>)> systemAudioPicker(
    QWidget* parent) {
  // The returned function may outlive the widget; the QPointer then turns null and the dialogs
  // open without a parent.
  QPointer<QWidget> owner(parent);
  return [owner](AudioPickRequest request, std::function<void(std::optional<PickedAudioFile>)> done) {
    // The copies of `answer` held by the different signal handlers share this one callback, so
    // whichever fires first uses it up for all of them.
    auto once = std::make_shared<std::function<void(std::optional<PickedAudioFile>)>>(std::move(done));
    auto answer = [once](std::optional<PickedAudioFile> result) {
      if (!*once) return;
      // The callback is moved out and the shared slot emptied before the call, so an answer that
      // arrives while it runs finds nothing left to call.
      auto fn = std::move(*once);
      *once = nullptr;
      fn(std::move(result));
    };
    QStringList patterns;
    for (const auto& ext : request.extensions) patterns << QStringLiteral("*.") + qs(ext);
    const QString filter = QStringLiteral("Audio (%1)").arg(patterns.join(' '));
    // An empty folder: where the last sound was picked.
    auto pick = [owner, filter, answer](const QString& title, const QString& folder) {
      QFileDialog* dialog = newFileDialog(owner, {.title = title,
                                                  .nameFilter = filter,
                                                  .objectName = "audioFileDialog",
                                                  .kind = FileDialogKind::audio,
                                                  .platformDialog = true});
      if (!folder.isEmpty()) dialog->setDirectory(folder);
      // Accepting a file emits fileSelected and then finished. The file is answered first, and the
      // empty answer from finished is dropped; after a cancelled dialog the empty answer is the
      // one that counts.
      QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& file) {
        answer(PickedAudioFile{us(file), us(QFileInfo(file).fileName()), false});
      });
      QObject::connect(dialog, &QDialog::finished, dialog, [answer](int) { answer(std::nullopt); });
      dialog->open();
    };
    auto texts = AppLocalizations::current();
    // With no current folder to offer there is nothing to choose between, so the file dialog opens
    // directly.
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
    // Tells a button press from a dismissal. accept() emits finished before it returns, so the
    // flag has to be set before that call; otherwise the handler below would give an empty answer
    // and the file picked afterwards would be dropped.
    auto chosen = std::make_shared<bool>(false);
    // `pick` and the texts are captured by value, because this function has long returned when a
    // button is pressed.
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
  // The loop is fetched first because `services` is moved into the controller below.
  Loop& loop = *services.loop;
  if (!services.pickAudio) services.pickAudio = systemAudioPicker(parent);
  auto controller = std::make_shared<AudioCueEditorController>(std::move(services), cue, std::move(folderProvider),
                                                               std::move(notify), showVolume, speechVolume);
  auto* dialog = new AudioCueEditorDialog(parent, std::move(controller), loop, std::move(done));
  dialog->open();
  // The file loads once the dialog is on screen.
  QPointer<AudioCueEditorDialog> guard(dialog);
  // The posted call may run after the dialog was closed or destroyed. The QPointer catches the
  // second case and _finished the first, where the controller is already closing.
  loop.post([guard] {
    if (guard && !guard->_finished) guard->_controller->attachPreview();
  });
  return dialog;
}

// build() has to come before the subscription and the first render(), since render() uses the
// controls without checking them for null.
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
    // The flag and the cancelled subscription come before cancel(), so a change reported from
    // there cannot call render() on a dialog that is being destroyed.
    _finished = true;
    _changes.cancel();
    _controller->cancel();
    struct Local {
      // A static function with parameters by value: the coroutine's frame then owns the controller
      // and the callback, and nothing in it refers to the dialog, which is gone before the closing
      // ends.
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
  resizeToFit(this, 640, 680);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);

  auto* header = new QHBoxLayout;
  header->addWidget(iconLabel("tune", 22, argb(editor_colours::kAccent), this));
  auto* heading = plainLabel(texts->audioEditor(), this, false);
  heading->setStyleSheet("font-size: 15px; font-weight: 700; letter-spacing: 1px;");
  header->addWidget(heading, 1);
  _close = toolButton("close", "closeButton", qs(texts->close()), this);
  // This goes to finish() without the busy check of pressCancel(); render() disables the button
  // while the editor is busy.
  connect(_close, &QToolButton::clicked, this, [this] {
    _controller->cancel();
    finish(std::nullopt);
  });
  header->addWidget(_close);
  outer->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scrollPageOverUnfocusedControls(scroll);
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
  // textEdited fires for the user's typing and not for setText(), so the text that render() puts
  // in does not come back as an edit.
  connect(_title, &QLineEdit::textEdited, this, [this](const QString& t) { _controller->setTitle(us(t)); });
  nameRow->addWidget(_title, 1);
  _colour = toolButton("palette", "colorButton", qs(texts->color()), content);
  _colourMenu = new QMenu(_colour);
  _colourMenu->setObjectName("colorMenu");
  auto* restore = _colourMenu->addAction(qs(texts->restoreDefault()));
  restore->setObjectName("colorRestoreDefault");
  // No value stands for the default colour; the entries below set a definite one.
  connect(restore, &QAction::triggered, this, [this] { _controller->setColor(std::nullopt); });
  for (std::size_t i = 0; i < std::size(kColourChoices); ++i) {
    const std::uint32_t colour = kColourChoices[i];
    QPixmap dot(14, 14);
    dot.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is copied into an icon.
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
  // The Ignored policy keeps a long file name from widening the row; the label takes the width
  // that is left and render() shortens the text to it.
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
  // The section reports the step value, the typed text and the end of typing separately. Its
  // callbacks may hold `this`, since the section is a descendant of the dialog.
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

// Runs for each change the controller reports, so it must only show values: a control that sent
// its redraw back as an edit would start another round. Fields are rewritten on a difference
// alone, and the combo and check boxes are set with their signals blocked.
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
  // A style sheet rule that depends on a property is not evaluated again when the property
  // changes; unpolishing and polishing forces it.
  _title->style()->unpolish(_title);
  _title->style()->polish(_title);
  _colour->setIcon(materialIcon("palette", 22, v.colorValue ? argb(static_cast<std::uint32_t>(*v.colorValue))
                                                            : QColor(0xe6, 0xea, 0xee)));
  // The floor of 60 pixels keeps some of the name visible when the label is still very narrow. The
  // tooltip carries the full name.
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
  // While the user holds the slider, playback reports must not pull it from under the pointer.
  if (!_position->isSliderDown()) setSlider(_position, 0, static_cast<int>(durationMs), static_cast<int>(positionMs));
  // Reads like "0:05 / 2:05", or "0:05 / --:--" until the length is known.
  _time->setText(formatPlayerTime(positionMs) + " / " +
                 formatPlayerTime(v.durationKnown ? std::optional<std::int64_t>(durationMs) : std::nullopt));

  // Trim.
  _rangeText->setText(qs(formatTrimTime(v.trimStart) + " – " + formatTrimTime(v.trimEnd)));
  _strip->render({v.clipDuration, v.trimStart, v.trimEnd, v.fadeIn, v.fadeOut});
  // While typing, the controller holds the typed text, so this never fights the keyboard;
  // after a refused time it puts the current one back.
  setTextIfChanged(_start, v.startText);
  setTextIfChanged(_end, v.endText);
  // A trim from 2.0 to 10.5 shows a length of 8.5. The clamp keeps crossed or overlong limits from
  // showing less than zero or more than the clip.
  _duration->setText(qs(formatTrimTime(std::clamp(v.trimEnd - v.trimStart, 0.0, v.clipDuration))));

  // Fades.
  const auto limits = fadeLimits(v.trimStart, v.trimEnd, v.fadeIn, v.fadeOut);
  // The limits are worked out from the trim and both fades, so moving one fade or a trim edge can
  // change the range of either slider. Range and value are therefore set together.
  setSlider(_fadeIn, 0, toMs(limits.inMax), toMs(v.fadeIn));
  setSlider(_fadeOut, 0, toMs(limits.outMax), toMs(v.fadeOut));
  _fadeInValue->setText(qs(formatOneDecimal(v.fadeIn) + "s"));
  _fadeOutValue->setText(qs(formatOneDecimal(v.fadeOut) + "s"));
  // No value means no warning; the label is then hidden and keeps its old text.
  const auto warning = fadesWarningPercent(v.fadeIn, v.fadeOut, limits.clip);
  _fadesWarning->setVisible(warning.has_value());
  if (warning) _fadesWarning->setText(qs(texts->fadesUseOfClip(*warning)));

  // Volume.
  const QColor helpColour = v.volumeHelpOpen ? argb(editor_colours::kAccent) : QColor(0x9a, 0xa4, 0xae);
  _volumeHelp->setIcon(materialIcon(v.volumeHelpOpen ? "help" : "help_outline", 14, helpColour));
  _volumeHelp->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 10px; border: none; }").arg(helpColour.name()));
  _volumeHelpBox->setVisible(v.volumeHelpOpen);
  // Button 0 is manual volume, 1 the "show" preset and 2 any other preset.
  const int chosen = !v.volumePreset ? 0 : *v.volumePreset == "show" ? 1 : 2;
  for (int i = 0; i < 3; ++i) _presets[i]->setChecked(i == chosen);
  // Under a preset the slider is locked and grey but still shows the volume in effect.
  const bool manual = !v.volumePreset;
  const QColor volumeColour = manual ? argb(editor_colours::kAccent) : QColor(0x80, 0x88, 0x90);
  setIcon(_volumeIcon, "volume_up", 20, volumeColour);
  _volume->setEnabled(manual);
  // The slider counts thousandths: a volume of 0.75 stands at 750 and reads "75%".
  setSlider(_volume, 0, 1000, toMs(v.shownVolume));
  _volumeValue->setText(QString::number(roundHalfAway(v.shownVolume * 100)) + "%");
  _volumeValue->setStyleSheet(QStringLiteral("color: %1;").arg(volumeColour.name()));

  // Balance.
  setSlider(_balance, -1000, 1000, toMs(v.balance));
  const auto side = balanceSideText(v.balance);
  _balanceValue->setText(qs(side ? *side : texts->center()));
  const QString on = QStringLiteral("color: %1; font-weight: 700;").arg(argb(editor_colours::kAccent).name());
  const QString dim = QStringLiteral("color: #6b7480;");
  // A small dead zone around the middle: at 0.005 neither side lights up, at 0.02 the right one
  // does.
  _balanceL->setStyleSheet(v.balance < -0.01 ? on : dim);
  _balanceR->setStyleSheet(v.balance > 0.01 ? on : dim);

  _behavior->render(v.loop, v.triggerNext, v.triggerNextInstant);
  _repeat->setVisible(v.loop);
  {
    // setCurrentIndex() also signals changes made by code, so without the blocker a redraw could
    // pass for a choice by the user.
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
  // The panel's state is asked for only while mirroring is on; the hidden controls keep their last
  // look.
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
    // A known progress is shown in whole percent, so 0.426 gives 43. The range 0 to 0 below makes
    // Qt draw a moving bar with no percentage.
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

// An empty result from save() leaves the dialog open with its values, and the user can go on
// editing.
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

// QDialog::reject() is not called, because it would hide the dialog without closing the controller
// or running the callback.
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

// A window close becomes a back action and is refused while busy. Once _finished is set the event
// goes through, which lets the close that finish() starts complete.
void AudioCueEditorDialog::closeEvent(QCloseEvent* event) {
  if (!_finished) {
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

// Ends the dialog for Save and Cancel alike; an empty result means that nothing was edited. Calls
// after the first do nothing.
void AudioCueEditorDialog::finish(std::optional<SimpleCue> result) {
  if (_finished) return;
  // Set before QDialog::done(), whose signals and close event can come back into this class; they
  // then find the dialog finished.
  _finished = true;
  _changes.cancel();
  // Hides the dialog at once, while the clean-up goes on behind it. `result` is tested here,
  // before it is moved into the coroutine.
  QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
  struct Local {
    // The shared pointer keeps the controller alive until close() is through. The dialog is held
    // weakly, because its parent may delete it in the meantime; the destructor then sees _finished
    // and does not report again.
    static Task<void> run(std::shared_ptr<AudioCueEditorController> controller, QPointer<AudioCueEditorDialog> dialog,
                          Completion done, std::optional<SimpleCue> value) {
      Task<void> closing = controller->close();
      co_await std::move(closing);
      if (done) done(std::move(value));
      // The dialog does not delete itself on close, so this is where it is released when its
      // parent has not done so already.
      if (dialog) dialog->deleteLater();
    }
  };
  spawn(Local::run(_controller, QPointer<AudioCueEditorDialog>(this), _done, std::move(result)));
}

}  // namespace corvane
