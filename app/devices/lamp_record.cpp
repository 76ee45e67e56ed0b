/*
 * Turns the stored text of a lamp registration into a checked record, or refuses it whole with a
 * single format error. Loading asks the secret store first and keeps a failed read, an absent
 * entry and a present one apart. Only a present entry reaches the parser, and its refusal passes
 * on to the awaiting caller.
 */
#include "app/devices/lamp_record.h"

#include <regex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/devices/device_error.h"
#include "app/devices/tuya_local_client.h"
#include "base/json.h"
#include "base/utf8.h"

namespace corvane {

namespace {

[[noreturn]] void invalidRecord() { throw DeviceError(DeviceErrorKind::format, "Arquivo de lâmpada inválido."); }

std::string textField(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) invalidRecord();
  return it->get<std::string>();
}

}  // namespace

LampRecord parseLamp(const std::string& text) {
  // The limit counts UTF-16 units, not bytes. Empty text passes here and is refused below, since
  // it parses to no object.
  const auto length = utf8::utf16Length(text);
  if (!length || *length > 4096) invalidRecord();
  // With exceptions off, malformed text gives a discarded value, which is not an object, so one
  // test covers both.
  const Json object = Json::parse(text, nullptr, false);
  if (!object.is_object()) invalidRecord();
  LampRecord record;
  record.version = textField(object, "version");
  record.id = textField(object, "id");
  record.host = textField(object, "host");
  record.localKey = textField(object, "local_key");
  static const std::regex idPattern("^[a-zA-Z0-9_-]{1,64}$");
  if (record.version != "3.5" || !std::regex_match(record.id, idPattern)) invalidRecord();
  try {
    TuyaLocalClient::validateLampHost(record.host);
  } catch (const DeviceError&) {
    // The host check's own error is replaced, so a bad host reads like any other refusal.
    invalidRecord();
  }
  if (record.localKey.size() != 16) invalidRecord();
  return record;
}

Task<std::optional<LampRecord>> loadLamp(SecretStore& store) {
  std::string key = kLampSecretKey;
  Task<SecretReadResult> reading = store.read(std::move(key));
  SecretReadResult read = co_await std::move(reading);
  // A store that cannot be read is not an empty one: say so rather than forget the lamp.
  if (read.outcome == SecretReadResult::Outcome::failed) throw std::runtime_error(read.error);
  if (read.outcome == SecretReadResult::Outcome::missing) co_return std::nullopt;
  co_return parseLamp(read.value);
}

}  // namespace corvane
