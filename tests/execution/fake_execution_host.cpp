/*
 * A host that turns what the execution code asks of it into records: log lines, notices, delayed
 * runs, and one text per call in the form "name:arguments". Tests read them back through logged,
 * messagesOf, called and callIndex. A few methods do more than record: replaceCueAt changes
 * cueList, dispatchCueAtIndex runs the cue through the dispatcher when one is set, and stopCue
 * passes the stop on to the audio engine.
 */
#include "tests/execution/fake_execution_host.h"

#include <algorithm>
#include <cstdio>

#include "app/audio/i_audio_engine.h"
#include "app/execution/cue_action_dispatcher.h"
#include "app/models/cue_automation.h"

namespace corvane {

namespace {
// %g keeps six significant digits, so 0.1234567 is recorded as "0.123457".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

bool FakeExecutionHost::logged(const std::string& tag, const std::string& message) const {
  return std::any_of(logs.begin(), logs.end(), [&](const LogLine& l) { return l.tag == tag && l.message == message; });
}

std::vector<std::string> FakeExecutionHost::messagesOf(const std::string& tag) const {
  std::vector<std::string> out;
  for (const auto& l : logs) {
    if (l.tag == tag) out.push_back(l.message);
  }
  return out;
}

bool FakeExecutionHost::called(const std::string& call) const {
  return callIndex(call) != std::string::npos;
}

// Finds the first of equal calls. A missing call gives npos, the largest value, so it would
// compare as later than any real one; check called before comparing positions.
std::size_t FakeExecutionHost::callIndex(const std::string& call) const {
  const auto it = std::find(calls.begin(), calls.end(), call);
  return it == calls.end() ? std::string::npos : static_cast<std::size_t>(it - calls.begin());
}

void FakeExecutionHost::logI(std::string_view tag, std::string_view message, const Json*) {
  logs.push_back({'I', std::string(tag), std::string(message)});
}

void FakeExecutionHost::logE(std::string_view tag, std::string_view message, const Json*) {
  logs.push_back({'E', std::string(tag), std::string(message)});
}

// The cue id is dropped, so this line looks the same as one from logE.
void FakeExecutionHost::logCueError(std::string_view tag, std::string_view message, const std::optional<std::string>&) {
  logs.push_back({'E', std::string(tag), std::string(message)});
}

void FakeExecutionHost::showTopSnackbar(const std::string& message, NoticeFlags flags) {
  notices.push_back({message, flags});
}

void FakeExecutionHost::showCommandFlash(HomeCommandFlashType) {
  calls.push_back("flash");
}

void FakeExecutionHost::replaceCueAt(int index, const SimpleCue& cue) {
  // An index outside the list changes nothing and leaves no record.
  if (index < 0 || index >= static_cast<int>(cueList.size())) return;
  cueList[static_cast<std::size_t>(index)] = cue;
  calls.push_back("replace:" + std::to_string(index));
}

void FakeExecutionHost::moveNeedleAndScroll(int position) {
  calls.push_back("needle:" + std::to_string(position));
}

int FakeExecutionHost::findInstantChainEnd(const std::vector<SimpleCue>& cues, int index) const {
  const int size = static_cast<int>(cues.size());
  int current = index;
  // An index outside the list comes back unchanged. With an instant cue at 0, a divider at 1 and a
  // plain cue at 2, a start at 0 skips the divider and returns 2.
  while (current >= 0 && current < size && effectiveTriggerNextInstant(cues[static_cast<std::size_t>(current)])) {
    int next = current + 1;
    while (next < size && cues[static_cast<std::size_t>(next)].type() == CueType::actDivider) ++next;
    // Nothing but dividers follows, so the chain ends on the current cue.
    if (next >= size) break;
    current = next;
  }
  return current;
}

Task<void> FakeExecutionHost::dispatchCueAtIndex(int index) {
  calls.push_back("dispatch:" + std::to_string(index));
  if (dispatcher && index >= 0 && index < static_cast<int>(cueList.size())) {
    // A copy, because the dispatched cue may replace its own list entry while this coroutine is
    // suspended.
    const SimpleCue cue = cueList[static_cast<std::size_t>(index)];
    co_await dispatcher->dispatch(cue, index, *this);
  }
}

void FakeExecutionHost::executeWithDelay(const std::string& cueId, ExecuteWithDelayOptions options) {
  // Nothing is scheduled; the entry just waits for the test to look at it.
  delayed.push_back({cueId, options});
}

void FakeExecutionHost::armLoopExit(const std::string& loopingCueId, const std::string& nextCueId) {
  calls.push_back("armLoopExit:" + loopingCueId + ":" + nextCueId);
}

void FakeExecutionHost::startCueProgress(const SimpleCue& cue) {
  calls.push_back("startCueProgress:" + cue.id());
}

void FakeExecutionHost::clearCueProgress(const std::string& cueId) {
  calls.push_back("clearCueProgress:" + cueId);
}

void FakeExecutionHost::clearAllCueProgress() {
  calls.push_back("clearAllCueProgress");
}

Task<void> FakeExecutionHost::stopCue(std::string cueId, double fadeSeconds) {
  // Recorded before the wait, so the call is visible while the engine is still stopping.
  calls.push_back("stopCue:" + cueId + ":" + num(fadeSeconds));
  co_await _audio.stop(cueId, fadeSeconds);
}

void FakeExecutionHost::resetExecutionState() {
  calls.push_back("reset");
}

void FakeExecutionHost::fadeMasterVolume(double target, double seconds) {
  calls.push_back("fadeMaster:" + num(target) + ":" + num(seconds));
}

void FakeExecutionHost::refresh() {
  calls.push_back("refresh");
}

}  // namespace corvane
