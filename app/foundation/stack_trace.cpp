/*
 * Turns the calling thread's stack into numbered text lines.
 */
#include "app/foundation/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>

namespace corvane {

std::string captureStackTrace(int skipFrames) {
  constexpr int kMaxFrames = 48;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  char** symbols = backtrace_symbols(frames, count);
  std::string out;
  for (int i = skipFrames + 1; i < count; ++i) {
    if (!out.empty()) out += '\n';
    // Numbering restarts after the skipped frames: with skipFrames 1, frames 0 and 1 are left out
    // and frame 2 prints as #0.
    out += "#" + std::to_string(i - skipFrames - 1) + " ";
    out += symbols ? symbols[i] : "?";
  }
  std::free(symbols);
  return out;
}

}  // namespace corvane
