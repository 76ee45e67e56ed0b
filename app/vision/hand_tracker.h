#pragma once

namespace corvane {

// Follows the detected hands from one sample to the next for the recogniser. This build
// keeps no track (every sample stands on its own), so a reset has nothing to forget.
class HandTracker {
 public:
  void reset() {}
};

}  // namespace corvane
