#include "app/remote/remote_message.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

#include "app/remote/remote_json.h"

namespace corvane {

Json RemoteMessage::toMap() const {
  Json map = Json::object();
  map["type"] = type;
  map["payload"] = payload.is_object() ? payload : Json::object();
  if (revision) map["revision"] = *revision;
  if (commandId) map["commandId"] = *commandId;
  return map;
}

std::string RemoteMessage::toJson() const {
  // The text of toMap(), written straight from the fields: a payload can be large (an audio
  // chunk), and toMap() would copy it first.
  static const Json kEmpty = Json::object();
  std::string out;
  out += "{\"type\":";
  appendRemoteJsonText(out, type);
  out += ",\"payload\":";
  appendRemoteJson(out, payload.is_object() ? payload : kEmpty);
  if (revision) {
    out += ",\"revision\":";
    out += std::to_string(*revision);
  }
  if (commandId) {
    out += ",\"commandId\":";
    appendRemoteJsonText(out, *commandId);
  }
  out += '}';
  return out;
}

std::optional<RemoteMessage> RemoteMessage::tryParse(std::string_view text) {
  auto parsed = parseRemoteJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto type = parsed->find("type");
  if (type == parsed->end() || !type->is_string()) return std::nullopt;
  RemoteMessage message;
  message.type = type->get<std::string>();
  if (auto payload = parsed->find("payload"); payload != parsed->end() && payload->is_object())
    message.payload = std::move(*payload);
  if (auto revision = parsed->find("revision"); revision != parsed->end()) {
    // A revision is a 64-bit count. An integer past that range is refused with its message
    // rather than wrapped (negative, every later message would pass the client's filter) or
    // clamped (the filter would then drop every later one); the reader keeps integers past
    // the unsigned range only as floating point, so those are caught by their value.
    if (revision->is_number_unsigned()) {
      if (revision->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      message.revision = static_cast<std::int64_t>(revision->get<std::uint64_t>());
    } else if (revision->is_number_integer()) {
      message.revision = revision->get<std::int64_t>();
    } else if (revision->is_number_float()) {
      const double value = revision->get<double>();
      if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) >= 9223372036854775808.0) return std::nullopt;
    }
  }
  if (auto commandId = parsed->find("commandId"); commandId != parsed->end() && commandId->is_string())
    message.commandId = commandId->get<std::string>();
  return message;
}

RemoteMessage makeRemoteMessage(std::string type, Json payload, std::optional<std::int64_t> revision,
                                std::optional<std::string> commandId) {
  RemoteMessage message;
  message.type = std::move(type);
  message.payload = std::move(payload);
  message.revision = revision;
  message.commandId = std::move(commandId);
  return message;
}

std::string encodeClearFrame(std::string_view type, const Json& payload) {
  Json frame = Json::object();
  frame["type"] = std::string(type);
  frame["payload"] = payload;
  return dumpRemoteJson(frame);
}

std::optional<Json> parseClearFrame(std::string_view text, std::string_view expectedType) {
  auto parsed = parseRemoteJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto type = parsed->find("type");
  if (type == parsed->end() || !type->is_string() || type->get_ref<const std::string&>() != expectedType)
    return std::nullopt;
  auto payload = parsed->find("payload");
  if (payload == parsed->end() || !payload->is_object()) return std::nullopt;
  return std::move(*payload);
}

std::optional<std::string> textField(const Json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace corvane
