#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvane {

// How a device operation failed. The texts are the ones the operator reads; callers tell
// the kinds apart (a time-out is worth a retry, a format error is not).
enum class DeviceErrorKind { argument, state, socket, timeout, format };

// The error the device layer throws inside itself. It never crosses the interfaces of
// app/devices/api: the services turn it into values there.
class DeviceError : public std::runtime_error {
 public:
  DeviceError(DeviceErrorKind kind, const std::string& message, std::string name = {},
              std::optional<std::int64_t> invalidValue = std::nullopt)
      : std::runtime_error(message), _kind(kind), _name(std::move(name)), _invalidValue(invalidValue) {}

  DeviceErrorKind kind() const { return _kind; }
  // For argument errors: the argument's name and the value refused.
  const std::string& name() const { return _name; }
  std::optional<std::int64_t> invalidValue() const { return _invalidValue; }

 private:
  DeviceErrorKind _kind;
  std::string _name;
  std::optional<std::int64_t> _invalidValue;
};

}  // namespace corvane
