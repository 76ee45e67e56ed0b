/*
 * Provides one process-wide session object; initialize only sets its flag, so repeated calls
 * change nothing.
 */
#include "app/audio/corvane_audio_session.h"

namespace corvane {

CorvaneAudioSession& CorvaneAudioSession::instance() {
  static CorvaneAudioSession session;
  return session;
}

Task<void> CorvaneAudioSession::initialize() {
  if (!_configured) _configured = true;
  co_return;
}

}  // namespace corvane
