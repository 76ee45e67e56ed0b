/*
 * Adapts the sound-mirror host to the interface the audio cue editor talks to, and computes the
 * text that identifies a cue's content. Play and control orders go straight to the host, while
 * syncCue gives none without touching it. revisionOf relies on contentRevision, which hashes the
 * cue's JSON together with the volume.
 */
#include "app/editors/editor_sound_output.h"

#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace corvane {

SoundMirrorStatus SoundMirrorHostOutput::statusOf(const SimpleCue&, double) const {
  return _host.isCompanionAlive() ? SoundMirrorStatus::pending : SoundMirrorStatus::disconnected;
}

Task<bool> SoundMirrorHostOutput::playCue(SimpleCue cue, double volume, bool preview) {
  return _host.playCue(std::move(cue), volume, preview);
}

void SoundMirrorHostOutput::sendControl(const std::string& action, const std::string& cueId,
                                        std::optional<double> value) {
  _host.sendControl(action, cueId, value);
}

Task<std::optional<std::string>> SoundMirrorHostOutput::syncCue(SimpleCue, double) {
  co_return std::nullopt;
}

std::string SoundMirrorHostOutput::revisionOf(const SimpleCue& cue, double volume) const {
  return contentRevision(cue, volume);
}

std::string contentRevision(const SimpleCue& cue, double volume) {
  Json j = cue.toJson();
  if (j.is_object()) {
    // The revision itself must not change the revision.
    if (auto it = j.find("module_params"); it != j.end() && it->is_object()) it->erase("soundMirrorRev");
  }
  std::string text = json::dump(j);
  char vol[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // unequal volumes give unequal text.
  const auto res = std::to_chars(vol, vol + sizeof vol, volume);
  text.append("|").append(vol, res.ptr);
  // FNV-1a, 64 bits: a change detector, not a secret.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  // 64 bits need at most 16 hex digits; leading zeros are not written.
  const auto r = std::to_chars(out, out + 16, h, 16);
  return std::string(out, r.ptr);
}

}  // namespace corvane
