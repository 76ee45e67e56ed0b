#include "app/mirror/sound_mirror_reporting.h"

namespace corvane {

SoundMirrorReporting::SoundMirrorReporting(Loop& loop, EngineEventStream* events, SoundMirrorReportingHooks hooks)
    : _loop(loop), _hooks(std::move(hooks)) {
  if (events) _mirrorEngineSubscription = events->listen([this](const EngineEvent& event) { onEngineEvent(event); });
  _mirrorReportTimer = _loop.every(kTickMs, [this] { tick(); });
}

SoundMirrorReporting::~SoundMirrorReporting() { detach(); }

void SoundMirrorReporting::detach() {
  if (!_attached) return;
  _attached = false;
  _mirrorReportTimer.cancel();
  _mirrorEngineSubscription = Subscription();
  _hooks = SoundMirrorReportingHooks();
}

void SoundMirrorReporting::tick() {
  if (!_attached) return;
  const Millis now = _loop.now();
  if (!_lastCompanionStateRequest || now - *_lastCompanionStateRequest >= kStateRequestIntervalMs) {
    _lastCompanionStateRequest = now;
    // Copies: a hook that ends this work must not destroy itself while it runs.
    if (std::function<void()> request = _hooks.requestState) request();
    // A hook may end the home screen, and this work with it.
    if (!_attached) return;
  }
  if (!isSoundOutput() || !_hooks.activeCueIds || !_hooks.report) return;
  // A copy: a report may change what counts as sounding.
  const std::vector<std::string> active = _hooks.activeCueIds();
  const auto report = _hooks.report;
  for (const std::string& cueId : active) {
    if (!_attached) return;
    report(cueId, std::nullopt, std::nullopt);
  }
}

void SoundMirrorReporting::onEngineEvent(const EngineEvent& event) {
  if (!_attached || event.type == EngineEventType::preloaded || !isSoundOutput() || !_hooks.report) return;
  const auto report = _hooks.report;
  report(event.cueId, event.type, event.extra);
}

}  // namespace corvane
