/*
 * Maps each cue kind to its label by asking the given localisation object, so the language follows
 * that object and nothing is cached here.
 */
#include "app/editors/cue_kind_text.h"

#include "app/texts/app_localizations.h"

namespace corvane {

std::string cueKindText(CueType type, const AppLocalizations& t) {
  // Without a default case, a compiler with switch warnings on can report a kind that was added to
  // CueType but not here.
  switch (type) {
    case CueType::audio: return t.cueKindAudio();
    case CueType::stop: return t.cueKindStop();
    case CueType::pause: return t.cueKindPause();
    case CueType::stopPlay: return t.cueKindStopPlay();
    case CueType::wait: return t.cueKindWait();
    case CueType::goto_: return t.cueKindGoTo();
    case CueType::volume: return t.cueKindVolume();
    case CueType::vision: return t.cueKindVision();
    case CueType::pluma: return t.cueKindPluma();
    case CueType::servo: return t.cueKindServo();
    case CueType::turnPage: return t.cueKindTurnPage();
    case CueType::keyCommand: return t.cueKindKeyCommand();
    case CueType::actDivider: return t.cueKindActDivider();
    case CueType::unknown: return t.cueKindUnknown();
    case CueType::light: return t.cueKindLight();
  }
  // A value outside the enumerators reads as unknown.
  return t.cueKindUnknown();
}

}  // namespace corvane
