#pragma once

#include <string>

#include "app/models/cue_type.h"

namespace corvane {

class AppLocalizations;

// A kind's name as the operator reads it, in the language of `texts` ("Audio", "オーディオ"),
// never the stored word ("audio", "stopPlay"), which is a file format, not a label.
std::string cueKindText(CueType type, const AppLocalizations& texts);

}  // namespace corvane
