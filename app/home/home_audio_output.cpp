// The sound output as the home screen reports it: an urgent notice while no sound can come
// out, a short one when it is back, and the cells around the needle armed again.
#include "app/home/corvane_home_page_state.h"
#include "app/texts/app_localizations.h"

namespace corvane {

void CorvaneHomePageState::onAudioOutputEvent(const AudioOutputEvent& event) {
  switch (event.kind) {
    case AudioOutputEvent::Kind::lost:
      _notices.setOutputNotice(NoticeText::of(&AppLocalizations::audioOutputLostNotice, event.output));
      break;
    case AudioOutputEvent::Kind::missing:
      _notices.setOutputNotice(NoticeText::of(&AppLocalizations::audioOutputMissingNotice));
      break;
    case AudioOutputEvent::Kind::back: {
      const bool wasDown = _notices.outputNotice().has_value();
      _notices.setOutputNotice(std::nullopt);
      showNotice(NoticeText::of(&AppLocalizations::audioOutputBackNotice, event.output), {.isSuccess = true});
      // The sounds that ended with the output are loaded again, so that the next GO plays
      // from memory.
      if (wasDown && _mounted && cueCount() > 0) moveNeedleTo(_transport.needle(), false, true);
      return;
    }
  }
  // After the error events of the cues that ended with the output, which are on their way:
  // the notice that stays is this one.
  _loop.post([this, alive = _alive.token()] {
    if (!alive || !_notices.outputNoticeText()) return;
    const NoticeText notice = *_notices.outputNoticeText();
    showNotice(notice, {.isError = true, .requiresUserAction = true});
  });
}

}  // namespace corvane
