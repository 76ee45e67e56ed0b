#pragma once

#include <string>

namespace corvane {

// Why a checked JSON read refused a value: the key and the kind it held. No partial record is
// ever returned alongside it; the caller decides whether to skip the record or the file.
struct JsonTypeError {
  std::string message;

  std::string toString() const { return "JsonTypeError(" + message + ")"; }
  friend bool operator==(const JsonTypeError&, const JsonTypeError&) = default;
};

}  // namespace corvane
