#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/audio/insertion_ordered_map.h"

namespace corvane {

// The stretch of a file a cue plays: two cues with equal fingerprints sound the same.
struct AudioFingerprint {
  std::string path;
  double startAt = 0;  // seconds; 0 when the cue has none
  double endAt = 0;    // seconds; 0 when the cue has none

  bool operator==(const AudioFingerprint&) const = default;
  auto operator<=>(const AudioFingerprint&) const = default;
  // "AF(<file name>, <start>-<end>)".
  std::string toString() const;
};

// One cue of the playlist as the memory manager sees it.
struct CueMemoryInfo {
  std::string cueId;
  AudioFingerprint fingerprint;
  int index = 0;  // 0-based position in the playlist
  bool isAudio = false;

  bool operator==(const CueMemoryInfo&) const = default;
};

// What the memory manager knows of one registered player; flags change in place.
struct PlayerMemoryState {
  AudioFingerprint fingerprint;
  bool isPlaying = false;
  bool isLoading = true;
  bool isPaused = false;
  bool isStale = false;  // its load failed
};

// Ranks the engine's players for eviction by their state and their distance from the
// needle; the cells from one behind the needle to three ahead are never offered.
// Loop thread only.
class AudioMemoryManager {
 public:
  void analyzePlaylist(std::vector<CueMemoryInfo> infos);
  std::int64_t registerPlayer(const std::string& cueId, const AudioFingerprint& fingerprint);
  void markLoaded(const std::string& cueId, std::optional<std::int64_t> token = std::nullopt);
  void markFailed(const std::string& cueId, std::optional<std::int64_t> token = std::nullopt);
  void markPlaying(const std::string& cueId);
  void markPaused(const std::string& cueId);
  void markCompleted(const std::string& cueId);
  void unregister(const std::string& cueId);

  // Cue ids, most evictable first: failed loads, cues gone from the playlist, then the
  // farthest from the needle.
  std::vector<std::string> rankEvictionCandidates() const;

  int currentIndex() const { return _currentIndex; }
  void setCurrentIndex(int index) { _currentIndex = index; }
  // True when the cue is in the playlist last analysed and inside the protected window.
  bool isProtected(const std::string& cueId) const;

  const InsertionOrderedMap<PlayerMemoryState>& states() const { return _states; }
  const std::vector<CueMemoryInfo>& cueInfos() const { return _cueInfos; }
  const std::unordered_map<std::string, int>& cueIndexes() const { return _cueIndexes; }
  const std::unordered_map<std::string, AudioFingerprint>& cueFingerprints() const { return _cueFingerprints; }
  const std::map<AudioFingerprint, std::set<std::string>>& fingerprintGroups() const { return _fingerprintGroups; }

  static constexpr int kProtectedBehind = 1;
  static constexpr int kProtectedAhead = 3;

 private:
  bool outdated(const std::string& cueId, std::optional<std::int64_t> token) const;

  InsertionOrderedMap<PlayerMemoryState> _states;
  std::unordered_map<std::string, std::int64_t> _registrationTokens;
  std::int64_t _registrationCounter = 0;
  std::vector<CueMemoryInfo> _cueInfos;
  int _currentIndex = 0;
  std::unordered_map<std::string, int> _cueIndexes;
  std::unordered_map<std::string, AudioFingerprint> _cueFingerprints;
  std::map<AudioFingerprint, std::set<std::string>> _fingerprintGroups;
};

}  // namespace corvane
