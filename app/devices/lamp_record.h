#pragma once

#include <optional>
#include <string>

#include "base/task.h"
#include "platform/api/secret_store.h"

namespace corvane {

inline constexpr const char* kLampSecretKey = "corvane.tuya.lamp.v1";

// The one lamp registered on this computer, as the secret store holds it. The local key is
// the user's secret: it is never logged and never leaves this record but to the client.
struct LampRecord {
  std::string id;
  std::string host;
  std::string localKey;
  std::string version;
  bool operator==(const LampRecord&) const = default;
};

// Refuses (format error "Arquivo de lâmpada inválido.") anything over 4096 characters, not
// a JSON object, or with a missing or wrong "id", "host", "local_key" or "version".
LampRecord parseLamp(const std::string& text);

// Empty when no lamp is registered.
Task<std::optional<LampRecord>> loadLamp(SecretStore& store);

}  // namespace corvane
