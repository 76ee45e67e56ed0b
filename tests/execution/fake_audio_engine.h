#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"
#include "tests/support/null_audio_engine.h"
#include "base/one_shot.h"

namespace corvane {

// An engine that only records what it is asked and answers as the test says. By default a
// preload completes at once with a one-second duration and a play emits its playing event.
class FakeAudioEngine final : public corvane::testing::NullAudioEngine {
 public:
  enum class PlayReply { playingEvent, errorEvent, failedRequest, silence };

  explicit FakeAudioEngine(Loop& loop) : NullAudioEngine(loop), _loop(loop) {}
  ~FakeAudioEngine() override;

  // Behaviour.
  // Preloads of these cues wait for finishPreload (or finishAllPreloads).
  std::set<std::string> holdPreloads;
  std::map<std::string, PlayReply> playReplies;  // cues not listed: playingEvent
  std::set<std::string> playing;
  std::set<std::string> preloaded;

  void finishPreload(const std::string& cueId, std::optional<Micros> duration = 1'000'000);
  void finishAllPreloads();
  std::size_t heldPreloads() const { return _held.size(); }

  // What was asked.
  std::vector<std::pair<std::string, PreloadOptions>> preloadCalls;
  std::vector<std::pair<std::string, PlayOptions>> playCalls;
  int preloadCallsFor(const std::string& cueId) const;

  void publish(EngineEvent event) { _events.add(std::move(event)); }

  // IAudioEngine: what the tests look at.
  Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) override;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override;
  bool isPlaying(const std::string& cueId) const override { return playing.contains(cueId); }
  bool isPreloaded(const std::string& cueId) const override { return preloaded.contains(cueId); }

 private:
  Loop& _loop;
  std::multimap<std::string, OneShot<std::optional<Micros>>> _held;
};

}  // namespace corvane
