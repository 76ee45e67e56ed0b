#pragma once

#include <string>

namespace corvane {

// The calling thread's stack, one frame per line (module and offset), for the context of an
// error entry. C++ exceptions carry no stack of their own, so this is where the error was
// caught, which names the task, timer or handler it escaped from.
std::string captureStackTrace(int skipFrames = 1);

}  // namespace corvane
