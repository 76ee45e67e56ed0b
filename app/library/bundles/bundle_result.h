/*
 * Carries a bundle operation's outcome as plain values; failure() builds an unsuccessful one with
 * just a message, and toString gives one line that counts the warnings and leaves out the path.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The outcome of a bundle export, verification or import.
struct BundleResult {
  bool success = false;
  std::string msg;
  std::optional<std::string> path;
  int corrections = 0;
  std::vector<std::string> warnings;

  static BundleResult failure(std::string message) { return BundleResult{false, std::move(message), std::nullopt, 0, {}}; }

  std::string toString() const {
    return "BundleResult(success=" + std::string(success ? "true" : "false") + ", msg=" + msg +
           ", corrections=" + std::to_string(corrections) + ", warnings=" + std::to_string(warnings.size()) + ")";
  }
};

}  // namespace corvane
