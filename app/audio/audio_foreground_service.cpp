/*
 * Holds the controller flag and counts sync passes; playback and controller changes both end in
 * sync, which starts nothing. The handler is made separately by startCallback and only writes
 * trace lines.
 */
#include "app/audio/audio_foreground_service.h"

#include "app/audio/audio_debug.h"

namespace corvane {

void KeepAliveTaskHandler::onStart() {
  audioDebug("[ForegroundSvc] TaskHandler.onStart");
}

void KeepAliveTaskHandler::onDestroy() {
  audioDebug("[ForegroundSvc] TaskHandler.onDestroy");
}

AudioForegroundService& AudioForegroundService::instance() {
  static AudioForegroundService service;
  return service;
}

Task<void> AudioForegroundService::sync() {
  // No keep-alive task on this platform: nothing to start or stop.
  ++_syncCount;
  co_return;
}

Task<void> AudioForegroundService::onPlaybackChanged(std::any) {
  co_await sync();
}

Task<void> AudioForegroundService::setControllerActive(bool active) {
  // An unchanged value returns before sync, so true, true, false on a fresh service counts two
  // passes.
  if (active == _controllerActive) co_return;
  _controllerActive = active;
  co_await sync();
}

void AudioForegroundService::startCallback() {
  // A repeated call destroys the previous handler, so a pointer taken from taskHandler() earlier
  // dangles.
  _handler = std::make_unique<KeepAliveTaskHandler>();
}

void AudioForegroundService::resetForTesting() {
  _controllerActive = false;
  _syncCount = 0;
  _handler.reset();
}

}  // namespace corvane
