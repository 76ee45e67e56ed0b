#pragma once

#include <vector>

#include "app/models/simple_cue.h"

namespace corvane {

class AppLocalizations;

// The built-in playlist "default": six demonstration cues whose titles and subtitles are
// taken from `texts` at the moment of the call and stored as plain text. The three sounds
// are packaged with the application under "assets/demo/".
std::vector<SimpleCue> defaultPlaylistCues(const AppLocalizations& texts);

}  // namespace corvane
