#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The last error the engine reported for a cue.
struct AudioPlayerError {
  std::string cueId;
  std::string message;
  bool operator==(const AudioPlayerError&) const = default;
};

// Master volume, mute and the sounding audio cues. An immutable value compared field by
// field; activeAudioIds compares as a set.
class AudioPlayerState {
 public:
  // Fields not given keep their value. lastError and lastCompletedId: absent keeps the old
  // value, a given std::nullopt clears it.
  struct Changes {
    std::optional<double> masterVolume{};
    std::optional<bool> isMuted{};
    std::optional<std::vector<std::string>> activeAudioIds{};
    std::optional<std::optional<AudioPlayerError>> lastError{};
    std::optional<std::optional<std::string>> lastCompletedId{};
  };

  static constexpr double kInitialMasterVolume = 0.8;

  AudioPlayerState() = default;

  // As the user set it, kept while muted.
  double masterVolume() const { return _masterVolume; }
  // While on, the engine's master volume is 0.
  bool isMuted() const { return _isMuted; }
  // The audio cues the engine reports as playing, without repeats, in the order they started.
  const std::vector<std::string>& activeAudioIds() const { return _activeAudioIds; }
  bool isActive(const std::string& cueId) const;
  const std::optional<AudioPlayerError>& lastError() const { return _lastError; }
  const std::optional<std::string>& lastCompletedId() const { return _lastCompletedId; }

  AudioPlayerState copyWith(Changes changes) const;
  // Copies of the id set with one id added (at the end, when new) or taken out.
  std::vector<std::string> idsWith(const std::string& cueId) const;
  std::vector<std::string> idsWithout(const std::string& cueId) const;

  friend bool operator==(const AudioPlayerState& a, const AudioPlayerState& b);

 private:
  double _masterVolume = kInitialMasterVolume;
  bool _isMuted = false;
  std::vector<std::string> _activeAudioIds;
  std::optional<AudioPlayerError> _lastError;
  std::optional<std::string> _lastCompletedId;
};

}  // namespace corvane
