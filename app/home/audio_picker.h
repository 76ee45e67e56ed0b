#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What a caller asks of the audio source picker.
struct AudioPickerOptions {
  // The sheet's title; none: the catalogue's "Select Audio".
  std::optional<std::string> title;
  bool allowFiles = true;
  // Carried for the callers; the sheet reads none of these.
  bool allowRecording = false;
  bool allowLibrary = false;
  bool allowCamera = false;
  std::vector<std::string> extensions;
};

// The file the operator chose. Nothing is copied: the caller imports it.
struct AudioPickerResult {
  std::string path;
  std::string fileName;
  bool fromSoundHub = false;
  bool operator==(const AudioPickerResult&) const = default;
};

// The outcome of the file dialog: a file, nothing (cancelled), or the dialog's error.
struct AudioFilePick {
  std::optional<AudioPickerResult> result;
  std::optional<std::string> error;
};

// The file dialog always filters to these, in this order.
inline constexpr std::array<std::string_view, 10> kAudioFileExtensions = {
    "mp3", "wav", "aac", "m4a", "ogg", "flac", "wma", "aiff", "opus", "webm"};

}  // namespace corvane
