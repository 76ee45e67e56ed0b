#include "tests/execution/fake_devices.h"

#include <cstdio>

namespace corvane {

namespace {
// %g drops trailing zeros, so 1.0 is recorded as "1" and 0.50 as "0.5".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

FakeOstrandClient::~FakeOstrandClient() {
  answerAllHeld(CorvaneModuleCommandState::deliveryFailed);
}

std::vector<FakeOstrandClient::Sent> FakeOstrandClient::sentOf(CorvaneModuleCommand command) const {
  std::vector<Sent> out;
  for (const auto& s : sent) {
    if (s.command == command) out.push_back(s);
  }
  return out;
}

// Does nothing when no command is held. The reply leaves the queue before it is settled, so
// heldCount no longer includes it when its waiter goes on.
void FakeOstrandClient::answerHeld(CorvaneModuleCommandState state) {
  if (_held.empty()) return;
  auto next = _held.front();
  _held.pop_front();
  next.settle(state);
}

void FakeOstrandClient::answerAllHeld(CorvaneModuleCommandState state) {
  while (!_held.empty()) answerHeld(state);
}

Task<CorvaneModuleCommandResult> FakeOstrandClient::sendModuleCommand(CorvaneModuleCommand command,
                                                                      OstrandControlRecord control,
                                                                      ModuleCommandArgs args) {
  // Taken before the push, so the first command has order 0, the key repliesByOrder expects.
  const std::size_t order = sent.size();
  sent.push_back({command, control.controlId, args, _loop.now()});
  CorvaneModuleCommandState state = CorvaneModuleCommandState::confirmedByModule;
  if (const auto it = replies.find(command); it != replies.end()) state = it->second;
  if (const auto it = repliesByOrder.find(order); it != repliesByOrder.end()) state = it->second;
  // Coast and servoStop count as priority even without the flag, so stops are answered while
  // holdReplies is set.
  const bool priority =
      args.priority || command == CorvaneModuleCommand::coast || command == CorvaneModuleCommand::servoStop;
  if (holdReplies && !priority) {
    OneShot<CorvaneModuleCommandState> reply(_loop);
    _held.push_back(reply);
    // The state given to answerHeld replaces whatever the two reply maps chose.
    state = co_await reply.wait();
  }
  co_return CorvaneModuleCommandResult{control.moduleIndex, command, state};
}

Task<bool> FakeSoundMirror::playCue(SimpleCue cue, double volume, bool) {
  calls.push_back("play:" + cue.id() + ":" + num(volume));
  co_return acceptPlay;
}

bool FakeSoundMirror::sendControl(const std::string& action, const std::optional<std::string>& cueId,
                                  std::optional<double> value, double durationSeconds) {
  // Without a cue id a companion is enough; with one, that cue must also be playing there. A
  // refused control is not recorded.
  const bool sent = companion && (!cueId || companionPlaying.contains(*cueId));
  if (sent) {
    // "*" stands for no cue id and "-" for no value: action "fade" with neither, over 2 seconds,
    // gives "control:fade:*:-:2".
    calls.push_back("control:" + action + ":" + cueId.value_or("*") + ":" + (value ? num(*value) : "-") + ":" +
                    num(durationSeconds));
  }
  return sent;
}

void FakeSoundMirror::stop(const std::optional<std::string>& cueId, double fadeSeconds) {
  calls.push_back("stop:" + cueId.value_or("*") + ":" + num(fadeSeconds));
  if (cueId)
    companionPlaying.erase(*cueId);
  else
    companionPlaying.clear();
}

std::optional<SoundMirrorPlaybackReport> FakeSoundMirror::lastPlaybackReport(const std::string& cueId) const {
  const auto it = reports.find(cueId);
  if (it == reports.end()) return std::nullopt;
  return it->second;
}

FakeLampService::~FakeLampService() {
  while (!_held.empty()) finishScene(LightSceneOutcome::cancelled());
}

void FakeLampService::finishScene(LightSceneOutcome end) {
  if (_held.empty()) return;
  auto next = _held.front();
  _held.pop_front();
  next.settle(std::move(end));
}

Task<LightSceneOutcome> FakeLampService::runLightCue(SimpleCue cue, std::int64_t delayMs,
                                                     std::function<void()> onStarted) {
  calls.push_back("run:" + cue.id() + ":" + std::to_string(delayMs));
  // Runs before the hold below, so a held scene has already reported its start.
  if (startScene && onStarted) onStarted();
  if (holdScenes) {
    OneShot<LightSceneOutcome> end(_loop);
    _held.push_back(end);
    // A held scene ends with the outcome passed to finishScene; the outcome field is not used for
    // it.
    const LightSceneOutcome result = co_await end.wait();
    co_return result;
  }
  co_return outcome;
}

Task<bool> FakeLampService::stopLightCue(std::optional<std::string> cueId, double fadeSeconds) {
  calls.push_back("stop:" + cueId.value_or("*") + ":" + num(fadeSeconds));
  co_return stopReaches;
}

}  // namespace corvane
