#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/vision/pose_gesture_manager.h"

namespace corvane {

// Keeps the audio files that pose actions play in the folder vision_audio of the documents
// folder. Process-wide; loop thread only.
class VisionAudioStorage {
 public:
  static VisionAudioStorage& instance();
  // documentsDir empty: documentsFolder() at init.
  explicit VisionAudioStorage(std::string documentsDir = {}, WallClock clock = {});

  // Throws std::runtime_error when the folder cannot be found or made.
  void init();
  std::string audioDirectory();
  // Copies a picked file in under a safe, unique name; gives the path of the copy.
  // Throws std::runtime_error ("Arquivo não encontrado", "Falha ao copiar arquivo").
  std::string importPickedAudio(const std::string& path, const std::string& fileName);
  std::string copyAudio(const std::string& sourcePath, const std::string& fileName);
  // Only files inside the audio folder are deleted: anything else gives false.
  bool deleteAudio(const std::string& path);
  bool audioExists(const std::string& path) const;
  bool isLoaded() const { return _isLoaded; }

  // Keeps ASCII letters, digits, "_", "-" and white space, then turns each run of white
  // space into one "_".
  static std::string sanitizeBaseName(const std::string& name);

 private:
  std::string _documentsDir;
  WallClock _clock;
  std::optional<std::string> _directory;
  bool _isLoaded = false;
};

}  // namespace corvane
