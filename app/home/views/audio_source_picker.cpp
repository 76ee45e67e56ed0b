/*
 * Asks the operator for one audio file and hands the answer to a callback once. In the sheet's
 * path a tile click opens a file dialog, whose outcome is stored as the sheet's result; closing
 * the sheet then passes that result on. Both the sheet and the file dialog hold their callback in
 * a shared slot that the first answer empties, so closing and destruction can both report without
 * a second call. The file dialog can also be used alone, without the sheet.
 */
#include "app/home/views/audio_source_picker.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/views/file_dialog_start.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

constexpr QRgb kSheetBackground = 0xFF1E1E2C;
constexpr QRgb kAccent = 0xFF48ACC0;
// Shared by the whole process and read when a file dialog is created, so a change affects only
// dialogs opened afterwards.
bool gUseNativeFileDialog = true;

// A full-width tile that runs one source.
class SourceTile final : public QPushButton {
 public:
  SourceTile(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
      : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    setStyleSheet(
        "QPushButton { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,30);"
        " border-radius: 12px; text-align: left; }"
        "QPushButton:hover, QPushButton:focus { border-color: #48ACC0; }");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* badge = new QLabel(this);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet("background: rgba(72,172,192,50); border-radius: 10px;");
    badge->setPixmap(materialIconPixmap(icon, 24, QColor::fromRgba(kAccent), devicePixelRatioF()));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* t = plainLabel(title, this, 15, true);
    t->setStyleSheet("color: white;");
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* s = plainLabel(subtitle, this, 12);
    s->setStyleSheet("color: rgba(255,255,255,150);");
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(this);
    chevron->setPixmap(materialIconPixmap("chevron_right", 24, QColor(255, 255, 255, 150), devicePixelRatioF()));
    row->addWidget(chevron);
    // Clicks and hovering anywhere on the tile must reach the button, not the labels lying over
    // it.
    for (auto* child : findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
};

// Runs Qt's file dialog for one audio file and answers once.
void runFileDialog(QWidget* parent, std::function<void(AudioFilePick)> done) {
  QFileDialog* dialog = newFileDialog(parent, {.nameFilter = AudioSourcePicker::nameFilter(),
                                               .objectName = "audioFileDialog",
                                               .kind = FileDialogKind::audio,
                                               .platformDialog = gUseNativeFileDialog});
  // Both handlers below share this slot; whichever answers first empties it.
  auto pending = std::make_shared<std::function<void(AudioFilePick)>>(std::move(done));
  auto settle = [pending](AudioFilePick pick) {
    if (!*pending) return;
    // The slot is emptied before the call, so a signal raised while the callback runs finds
    // nothing left to call. A moved-from std::function is not sure to be empty, hence the explicit
    // reset.
    auto fn = std::move(*pending);
    *pending = nullptr;
    fn(std::move(pick));
  };
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, settle](int result) {
    AudioFilePick pick;
    const QStringList files = dialog->selectedFiles();
    // Cancelling leaves the pick with neither result nor error, which is how receivers tell it
    // from a failure.
    if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty()) {
      const QFileInfo info(files.first());
      // True for a folder as well as for a path that no longer exists.
      if (!info.isFile()) {
        pick.error = "not a file: " + files.first().toStdString();
      } else {
        pick.result = AudioPickerResult{info.absoluteFilePath().toStdString(), info.fileName().toStdString(), false};
      }
    }
    settle(std::move(pick));
  });
  // Covers a dialog destroyed without finishing, for instance along with its parent. The answer is
  // queued on the application so the callback runs from the event loop and not in the middle of
  // the destruction. After a normal finish the slot is already empty and this does nothing.
  QObject::connect(dialog, &QObject::destroyed, [settle] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [settle] { settle(AudioFilePick{}); }, Qt::QueuedConnection);
  });
  dialog->open();
}

}  // namespace

QString AudioSourcePicker::nameFilter() {
  QStringList patterns;
  // The extensions must come without a dot: mp3 and wav would give "Audio (*.mp3 *.wav)".
  for (std::string_view ext : kAudioFileExtensions) patterns << "*." + QString::fromUtf8(ext.data(), static_cast<int>(ext.size()));
  return "Audio (" + patterns.join(' ') + ")";
}

void AudioSourcePicker::setUseNativeFileDialog(bool on) {
  gUseNativeFileDialog = on;
}

AudioSourcePicker::AudioSourcePicker(QWidget* parent, const AudioPickerOptions& options, const AppLocalizations& texts,
                                     Notice notice)
    : BottomSheet(parent, QColor::fromRgba(kSheetBackground)), _notice(std::move(notice)) {
  setObjectName("audioSourcePicker");
  auto* title = plainLabel(QString::fromStdString(options.title.value_or(texts.selectAudio())), this, 18, true);
  title->setObjectName("audioSourceTitle");
  body()->addWidget(title);
  auto* line = plainLabel(QString::fromStdString(texts.whereDoYouWant()), this, 13);
  line->setObjectName("audioSourceLine");
  line->setStyleSheet("color: rgba(255,255,255,150);");
  body()->addWidget(line);
  // Without this option the sheet has no source tile and can only be dismissed, which answers with
  // no result.
  if (options.allowFiles) {
    auto* files = new SourceTile("folder_open", QString::fromStdString(texts.filesHome()),
                                 QString::fromStdString(texts.icloudGoogleDriveDownloads()), this);
    files->setObjectName("audioSourceFiles");
    files->setAccessibleName(QString::fromStdString(texts.filesHome()));
    connect(files, &QPushButton::clicked, this, [this] { pickFile(); });
    body()->addWidget(files);
  }
  body()->addStretch(1);
}

// The callback gets the chosen file, or nothing when the sheet is dismissed, the pick fails or the
// sheet is destroyed early. The returned pointer is valid only until the sheet closes, as it then
// deletes itself.
AudioSourcePicker* AudioSourcePicker::show(QWidget* parent, const AudioPickerOptions& options, Done done, Notice notice,
                                           std::unique_ptr<AppLocalizations> texts) {
  if (!texts) texts = AppLocalizations::current();
  auto* sheet = new AudioSourcePicker(parent, options, *texts, std::move(notice));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto pending = std::make_shared<Done>(std::move(done));
  auto settle = [pending](std::optional<AudioPickerResult> result) {
    if (!*pending) return;
    auto fn = std::move(*pending);
    *pending = nullptr;
    fn(std::move(result));
  };
  // The result is read at the moment of closing, so pickFile must set it before it calls accept()
  // or reject().
  connect(sheet, &QDialog::finished, sheet, [sheet, settle](int) { settle(sheet->_result); });
  // No receiver object is given, as the sheet is already going away; the queued call touches only
  // the shared slot.
  connect(sheet, &QObject::destroyed, [settle] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [settle] { settle(std::nullopt); }, Qt::QueuedConnection);
  });
  sheet->open();
  return sheet;
}

void AudioSourcePicker::pickFile() {
  // The file dialog can answer after the sheet is gone, so the handler holds a guarded pointer
  // that turns null instead of a plain this.
  QPointer<AudioSourcePicker> self(this);
  runFileDialog(this, [self](AudioFilePick pick) {
    // The sheet may have gone meanwhile: then nothing is closed and nothing is shown.
    if (!self || !self->isVisible()) return;
    if (pick.error) {
      const NoticeText message = NoticeText::of(&AppLocalizations::errorSelectingFile, *pick.error);
      // Copied before reject(), since closing runs the callback and schedules the sheet's
      // deletion. The callback thus receives its empty result before the notice is shown.
      Notice notice = self->_notice;
      self->_result.reset();
      self->reject();
      if (notice) notice(message);
      return;
    }
    self->_result = pick.result;
    if (pick.result) {
      self->accept();
    } else {
      // Cancelling the file dialog closes the sheet too; the operator does not return to the
      // choice of source.
      self->reject();
    }
  });
}

// No sheet and no notice are involved here: an error reaches the caller inside the pick.
void AudioSourcePicker::pickFromFiles(QWidget* parent, std::function<void(AudioFilePick)> done) {
  runFileDialog(parent, std::move(done));
}

void AudioSourcePicker::pickFromSoundHub(Done done) {
  if (done) done(std::nullopt);
}

}  // namespace corvane
