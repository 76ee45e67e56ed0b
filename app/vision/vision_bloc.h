#pragma once

#include "base/state_holder.h"

namespace corvane {

// The vision state holder. Only its type exists so far: start-up registers it as a factory,
// and the vision work gives it its state and its event handlers.
struct VisionState {
  bool operator==(const VisionState&) const = default;
};

class VisionBloc final : public Bloc<VisionState> {
 public:
  VisionBloc() : Bloc<VisionState>(VisionState{}) {}
};

}  // namespace corvane
