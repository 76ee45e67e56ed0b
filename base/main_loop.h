#pragma once

#include "base/loop.h"

namespace corvane {

// The application's one loop, for process-wide services that are built before anyone can
// hand them a loop (the event log, the audio engine). Set once at start-up (tests set
// their manual loop). Reading it before it is set is a programming error.
Loop& mainLoop();
void setMainLoop(Loop* loop);
bool hasMainLoop();

}  // namespace corvane
