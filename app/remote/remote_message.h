#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace corvane {

// One message of the remote channel (inside an envelope once the handshake is done).
struct RemoteMessage {
  std::string type;
  Json payload = Json::object();
  std::optional<std::int64_t> revision;
  std::optional<std::string> commandId;

  // Keys in the order type, payload, revision, commandId; the last two only when set.
  Json toMap() const;
  std::string toJson() const;
  // None unless the text is a JSON object with a text "type" and no integer revision outside
  // the 64-bit range; a payload that is not an object becomes {}, a revision that is not an
  // integer and a commandId that is not a text are left out.
  static std::optional<RemoteMessage> tryParse(std::string_view text);

  bool operator==(const RemoteMessage& other) const = default;
};

RemoteMessage makeRemoteMessage(std::string type, Json payload = Json::object(),
                                std::optional<std::int64_t> revision = std::nullopt,
                                std::optional<std::string> commandId = std::nullopt);

// The handshake's clear frames: exactly {"type", "payload"}.
std::string encodeClearFrame(std::string_view type, const Json& payload);
std::optional<Json> parseClearFrame(std::string_view text, std::string_view expectedType);

// The text of a payload field, or none when it is absent or not a text.
std::optional<std::string> textField(const Json& payload, const char* key);

}  // namespace corvane
