/*
 * Keeps a plain pointer without owning the loop; setting null makes mainLoop() throw again.
 */
#include "base/main_loop.h"

#include <stdexcept>

namespace corvane {

namespace {
Loop* gLoop = nullptr;
}

Loop& mainLoop() {
  if (!gLoop) throw std::logic_error("the main loop is not set");
  return *gLoop;
}

void setMainLoop(Loop* loop) { gLoop = loop; }

bool hasMainLoop() { return gLoop != nullptr; }

}  // namespace corvane
