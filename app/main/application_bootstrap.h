#pragma once

namespace corvane {

class EngineHost;

// The application library's start: fixes the flavour, silences debug prints, enters the
// guarded zone and starts the start-up sequence on the application's own loop. Returns at
// once (0) with the start screen up; start-up goes on in the event loop.
int runCorvaneApplication(EngineHost* host, const char* const* argv, int argc);

}  // namespace corvane
