/*
 * Answers engine calls from a script held in memory and plays no sound. Starting a cue records the
 * call, looks up the reply set for that cue, and then reports a playing event, an error event or
 * nothing. Stopping and panicking edit the same playingIds list that the playing queries read,
 * while pausing, fading everything out and setting the gain are only recorded.
 */
#include "tests/execution/scripted_audio_engine.h"

#include <algorithm>
#include <cstdio>

namespace corvane {

namespace {
std::string num(double v) {
  char buf[32];
  // %g drops trailing zeros, so 1.0 is recorded as 1 and 0.5 as 0.5; expected call strings must be
  // written that way.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::vector<std::string> ScriptedAudioEngine::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    // Matches at position 0 only. The prefix play:a also matches a cue named ab, so end it with a
    // colon to select one cue.
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

Task<std::optional<Micros>> ScriptedAudioEngine::preload(std::string cueId, PreloadOptions) {
  _preloaded.insert(cueId);
  co_return Micros{1'000'000};
}

Task<EngineStatus> ScriptedAudioEngine::play(std::string cueId, PlayOptions options) {
  calls.push_back("play:" + cueId + ":" + num(options.volume));
  const auto it = playReplies.find(cueId);
  const PlayReply reply = it == playReplies.end() ? PlayReply::playingEvent : it->second;
  if (reply == PlayReply::playingEvent) {
    if (!isPlaying(cueId)) playingIds.push_back(cueId);
    _events.add({EngineEventType::playing, cueId, std::nullopt, EngineKind::audioPlayers, 1});
  } else if (reply == PlayReply::errorEvent) {
    _events.add({EngineEventType::error, cueId, std::string("decoder broke"), EngineKind::audioPlayers, std::nullopt});
  }
  // Success is returned even for errorEvent and silence, so a failed start shows up only through
  // the event stream.
  co_return EngineStatus::success();
}

Task<void> ScriptedAudioEngine::stop(std::string cueId, double fadeSeconds) {
  calls.push_back("stop:" + cueId + ":" + num(fadeSeconds));
  playingIds.erase(std::remove(playingIds.begin(), playingIds.end(), cueId), playingIds.end());
  co_return;
}

Task<void> ScriptedAudioEngine::fadeOutAll(double fadeSeconds) {
  calls.push_back("fadeOutAll:" + num(fadeSeconds));
  co_return;
}

Task<void> ScriptedAudioEngine::panicStopAll() {
  calls.push_back("panicStopAll");
  playingIds.clear();
  co_return;
}

Task<void> ScriptedAudioEngine::pause(std::string cueId) {
  calls.push_back("pause:" + cueId);
  co_return;
}

Task<void> ScriptedAudioEngine::setGain(std::string cueId, double gain, double fadeSeconds) {
  calls.push_back("gain:" + cueId + ":" + num(gain) + ":" + num(fadeSeconds));
  co_return;
}

bool ScriptedAudioEngine::isPlaying(const std::string& cueId) const {
  return std::find(playingIds.begin(), playingIds.end(), cueId) != playingIds.end();
}

Task<std::vector<std::string>> ScriptedAudioEngine::playingCueIds() {
  co_return playingIds;
}

}  // namespace corvane
