#include "app/foundation/build_flavor.h"

namespace corvane {

namespace {
std::string& flavorSlot() {
  static std::string flavor;
  return flavor;
}
}  // namespace

const std::string& buildFlavor() {
  return flavorSlot();
}
void setBuildFlavor(std::string flavor) {
  flavorSlot() = std::move(flavor);
}
bool isProdFlavor() {
  return buildFlavor() == "prod";
}

bool crashReportingEnabled() {
  // The flavour is consulted so a future build can decide per flavour; this one never reports.
  [[maybe_unused]] const bool prod = isProdFlavor();
  return false;
}

}  // namespace corvane
