#pragma once

#include "base/task.h"

namespace corvane {

// Keeps the display from blanking or locking while a live feature needs it. Loop thread only.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // Completes once the platform has taken the change; a platform without such a service
  // completes at once. Never throws.
  virtual Task<void> setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
};

}  // namespace corvane
