#pragma once

#include <optional>
#include <string>

#include "platform/api/audio_player.h"

namespace corvane {

// Turns a player's source into the file to open. Asset keys ("assets/demo/x.wav" or
// "demo/x.wav") stay inside the assets folder; file paths must be absolute and free of
// ".." steps. Anything else is refused with the reason.
class AudioPathResolver {
 public:
  explicit AudioPathResolver(std::string assetsFolder) : _assets(std::move(assetsFolder)) {}

  struct Resolved {
    std::string path;   // the file to open
    std::string error;  // set when refused
    bool ok() const { return error.empty(); }
  };
  Resolved resolve(const AudioSource& source) const;
  const std::string& assetsFolder() const { return _assets; }

 private:
  std::string _assets;
};

}  // namespace corvane
