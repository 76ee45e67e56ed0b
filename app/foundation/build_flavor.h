#pragma once

#include <string>

namespace corvane {

// The build flavour, fixed by the entry point before anything else runs ("prod" in the
// delivered build) and never changed afterwards.
const std::string& buildFlavor();
void setBuildFlavor(std::string flavor);
bool isProdFlavor();

// Crash reports are never sent from this build, whatever the flavour.
bool crashReportingEnabled();

// The development-stage switch of the show library's build; off in this build, so usage
// analytics never reads its consent keys.
inline constexpr bool stageDevEnabled = false;

}  // namespace corvane
