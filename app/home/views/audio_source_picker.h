#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>

#include "app/home/audio_picker.h"
#include "app/home/views/bottom_sheet.h"
#include "app/texts/notice_text.h"

class QFileDialog;

namespace corvane {

class AppLocalizations;

// The one place that asks the operator for an audio file: a sheet of the sources the caller
// allows, or the file dialog alone. It copies nothing; the caller imports what it returns.
class AudioSourcePicker final : public BottomSheet {
 public:
  using Done = std::function<void(std::optional<AudioPickerResult>)>;
  // The notice is said again in the banner's language of the moment.
  using Notice = std::function<void(const NoticeText& message)>;

  // Opens the sheet (open(), no nested loop); `done` runs once, with nothing when the sheet is
  // dismissed. `notice` shows the short notice of a failing file dialog.
  static AudioSourcePicker* show(QWidget* parent, const AudioPickerOptions& options, Done done, Notice notice = {},
                                 std::unique_ptr<AppLocalizations> texts = {});
  // The file dialog without a sheet: one file among the audio extensions, opened where the last
  // sound was picked.
  static void pickFromFiles(QWidget* parent, std::function<void(AudioFilePick)> done);
  // The built-in sound library, which gives nothing in this build: `done` runs at once.
  static void pickFromSoundHub(Done done);

  // The name filter of the file dialog ("Audio (*.mp3 *.wav ...)").
  static QString nameFilter();
  // Tests and the screenshot script: Qt's own dialog in place of the platform's.
  static void setUseNativeFileDialog(bool on);

 private:
  AudioSourcePicker(QWidget* parent, const AudioPickerOptions& options, const AppLocalizations& texts, Notice notice);
  void pickFile();

  Notice _notice;
  std::optional<AudioPickerResult> _result;
};

}  // namespace corvane
