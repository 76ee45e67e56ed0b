/*
 * Records each preload and play, then answers as the test scripted. A preload of a cue in
 * holdPreloads waits on a reply kept in _held until finishPreload or finishAllPreloads settles it.
 * A play publishes its event, if it has one, before it returns its status.
 */
#include "tests/execution/fake_audio_engine.h"

#include <algorithm>

namespace corvane {

FakeAudioEngine::~FakeAudioEngine() {
  finishAllPreloads();
}

void FakeAudioEngine::finishPreload(const std::string& cueId, std::optional<Micros> duration) {
  // Several preloads of one cue can be held, and all get the same duration. They leave _held
  // before the first is settled, so code that runs on settling finds the map up to date.
  auto [first, last] = _held.equal_range(cueId);
  std::vector<OneShot<std::optional<Micros>>> done;
  for (auto it = first; it != last; ++it) done.push_back(it->second);
  _held.erase(first, last);
  for (auto& d : done) d.settle(duration);
}

void FakeAudioEngine::finishAllPreloads() {
  auto held = std::move(_held);
  _held.clear();
  for (auto& [id, d] : held) d.settle(std::nullopt);
}

int FakeAudioEngine::preloadCallsFor(const std::string& cueId) const {
  return static_cast<int>(
      std::count_if(preloadCalls.begin(), preloadCalls.end(), [&](const auto& call) { return call.first == cueId; }));
}

Task<std::optional<Micros>> FakeAudioEngine::preload(std::string cueId, PreloadOptions options) {
  preloadCalls.emplace_back(cueId, options);
  std::optional<Micros> duration = 1'000'000;
  if (holdPreloads.contains(cueId)) {
    OneShot<std::optional<Micros>> reply(_loop);
    _held.emplace(cueId, reply);
    duration = co_await reply.wait();
  }
  if (duration) preloaded.insert(cueId);
  co_return duration;
}

Task<EngineStatus> FakeAudioEngine::play(std::string cueId, PlayOptions options) {
  playCalls.emplace_back(cueId, options);
  auto it = playReplies.find(cueId);
  const PlayReply reply = it == playReplies.end() ? PlayReply::playingEvent : it->second;
  switch (reply) {
    case PlayReply::playingEvent:
      // Marked before the event goes out, so a listener that asks isPlaying gets true.
      playing.insert(cueId);
      publish({EngineEventType::playing, cueId, std::nullopt, EngineKind::audioPlayers, 1});
      break;
    case PlayReply::errorEvent:
      publish({EngineEventType::error, cueId, std::string("decoder broke"), EngineKind::audioPlayers, std::nullopt});
      break;
    // The request itself fails and no event follows, whereas silence reports success without an
    // event.
    case PlayReply::failedRequest:
      co_return EngineStatus::failure("no device");
    case PlayReply::silence:
      break;
  }
  co_return EngineStatus::success();
}

}  // namespace corvane
