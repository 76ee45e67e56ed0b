#pragma once

#include <string>
#include <vector>

namespace corvane {

// The sound host's output mode (sound_host_link.h): opens the output that `args` name
// (device name, rate asked for, frames per buffer) and plays the shared ring until the
// application says "quit", its socket closes, or the device stops. Answers "ready" with the
// device's rate, period, label and reopen name, or "fail" with the reason; says "gone" when
// the device stopped by itself. Returns the process's exit status.
int runOutputHost(const std::vector<std::string>& args);

}  // namespace corvane
