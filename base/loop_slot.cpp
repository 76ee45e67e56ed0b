/*
 * Chooses the target afresh on each call, so a loop swap affects the next one.
 */
#include "base/loop_slot.h"

#include <stdexcept>

namespace corvane {

Loop& LoopSlot::current() const {
  if (Loop* application = _application.load()) return *application;
  if (Loop* host = _host.load()) return *host;
  throw std::logic_error("LoopSlot: no loop installed");
}

}  // namespace corvane
