/*
 * Keeps playlist data and player states apart and joins them by cue id when it ranks players for
 * eviction. analyzePlaylist rebuilds the playlist tables, registerPlayer opens a state in its
 * loading phase, the mark methods move its flags and unregister drops it. The ranking only names
 * candidates; no player is released here.
 */
#include "app/audio/audio_memory_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/audio/audio_debug.h"

namespace corvane {

std::string AudioFingerprint::toString() const {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "AF(" + name + ", " + formatSeconds(startAt) + "-" + formatSeconds(endAt) + ")";
}

void AudioMemoryManager::analyzePlaylist(std::vector<CueMemoryInfo> infos) {
  _cueInfos = std::move(infos);
  // Player states are left alone, so a player whose cue has left the playlist stays known and can
  // be ranked as gone.
  _cueFingerprints.clear();
  _fingerprintGroups.clear();
  _cueIndexes.clear();
  int audio = 0;
  for (const auto& info : _cueInfos) {
    // Cues without sound get an index too; only sound cues enter the fingerprint tables.
    _cueIndexes[info.cueId] = info.index;
    if (!info.isAudio) continue;
    ++audio;
    _cueFingerprints[info.cueId] = info.fingerprint;
    _fingerprintGroups[info.fingerprint].insert(info.cueId);
  }
  if (!audioDebugEnabled()) return;
  const int unique = static_cast<int>(_fingerprintGroups.size());
  // Five sound cues with three fingerprints give two duplicates, a saving of 40%. With no sound
  // cues this is 0, so the division by audio below is not reached.
  const int duplicated = audio - unique;
  if (duplicated < 1) {
    audioDebug("🧠 [MemoryMgr] Playlist: " + std::to_string(audio) + " áudios, todos únicos");
  } else {
    audioDebug("🧠 [MemoryMgr] Playlist: " + std::to_string(audio) + " áudios, " + std::to_string(unique) +
               " únicos, " + std::to_string(duplicated) +
               " duplicados (economia: " + std::to_string(std::llround(duplicated * 100.0 / audio)) + "%)");
  }
}

std::int64_t AudioMemoryManager::registerPlayer(const std::string& cueId, const AudioFingerprint& fingerprint) {
  if (const PlayerMemoryState* old = _states.find(cueId); old && audioDebugEnabled()) {
    audioDebug("⚠️ [MemoryMgr] registerPlayer sobrescrevendo estado ativo de \"" + cueId + "\" (" +
               old->fingerprint.toString() + " → " + fingerprint.toString() +
               "). O player anterior deve ser descartado pela engine antes do re-registro.");
  }
  // The counter is not reset by unregister, so a token from an earlier registration cannot match a
  // later one of the same cue.
  ++_registrationCounter;
  _registrationTokens[cueId] = _registrationCounter;
  _states.set(cueId, PlayerMemoryState{fingerprint});
  return _registrationCounter;
}

bool AudioMemoryManager::outdated(const std::string& cueId, std::optional<std::int64_t> token) const {
  // A call without a token applies to whichever registration is current. A token whose cue has
  // been unregistered counts as outdated.
  if (!token) return false;
  auto it = _registrationTokens.find(cueId);
  return it == _registrationTokens.end() || it->second != *token;
}

void AudioMemoryManager::markLoaded(const std::string& cueId, std::optional<std::int64_t> token) {
  if (outdated(cueId, token)) return;
  if (PlayerMemoryState* s = _states.find(cueId)) {
    // The playing and paused flags stay as they are, so a start marked before the load finished is
    // not lost.
    s->isLoading = false;
    s->isStale = false;
  }
}

void AudioMemoryManager::markFailed(const std::string& cueId, std::optional<std::int64_t> token) {
  if (outdated(cueId, token)) return;
  if (PlayerMemoryState* s = _states.find(cueId)) {
    s->isPlaying = false;
    s->isLoading = false;
    s->isPaused = false;
    s->isStale = true;
  }
}

void AudioMemoryManager::markPlaying(const std::string& cueId) {
  if (PlayerMemoryState* s = _states.find(cueId)) {
    s->isPlaying = true;
    s->isPaused = false;
    s->isStale = false;
  }
}

void AudioMemoryManager::markPaused(const std::string& cueId) {
  if (PlayerMemoryState* s = _states.find(cueId)) {
    s->isPlaying = false;
    s->isPaused = true;
  }
}

void AudioMemoryManager::markCompleted(const std::string& cueId) {
  if (PlayerMemoryState* s = _states.find(cueId)) {
    s->isPlaying = false;
    s->isPaused = false;
  }
}

void AudioMemoryManager::unregister(const std::string& cueId) {
  _states.erase(cueId);
  _registrationTokens.erase(cueId);
}

bool AudioMemoryManager::isProtected(const std::string& cueId) const {
  auto it = _cueIndexes.find(cueId);
  if (it == _cueIndexes.end()) return false;
  // With the needle at 5, indexes 4 to 8 give distances -1 to 3 and are protected.
  const int d = it->second - _currentIndex;
  return d >= -kProtectedBehind && d <= kProtectedAhead;
}

std::vector<std::string> AudioMemoryManager::rankEvictionCandidates() const {
  std::vector<std::pair<int, std::string>> ranked;
  for (const auto& [id, s] : _states) {
    // Tested before the window, so a failed load is offered even next to the needle. Ranks 2000
    // and 1998 sort ahead of distances below 1998.
    if (s.isStale) {
      ranked.emplace_back(2000, id);
      continue;
    }
    // isLoading is true from registration until markLoaded or markFailed, so a freshly registered
    // player is not offered.
    if (s.isPlaying || s.isPaused || s.isLoading) continue;
    auto it = _cueIndexes.find(id);
    if (it == _cueIndexes.end()) {
      ranked.emplace_back(1998, id);
      continue;
    }
    const int d = it->second - _currentIndex;
    if (d >= -kProtectedBehind && d <= kProtectedAhead) continue;
    ranked.emplace_back(std::abs(d), id);
  }
  // Stability keeps equal ranks in registration order: with the needle at 5, cues at 1 and 9 both
  // rank 4 and the one registered first leads.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  out.reserve(ranked.size());
  for (auto& [rank, id] : ranked) out.push_back(std::move(id));
  return out;
}

}  // namespace corvane
