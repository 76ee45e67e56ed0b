/*
 * Holds trigger mappings in a vector that is searched from the front, which keeps their order at
 * the cost of a linear lookup. The map is read from a parsed JSON document and written back as an
 * object of objects. Values become texts on the way in, and the number parsers at the end turn
 * such texts back into numbers for the code that runs an action.
 */
#include "app/devices/input/action_config.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvane {

// The pointer leads into the vector, so adding or removing an entry can invalidate it. Use it at
// once or copy the config.
const ActionConfig* ActionConfigMap::find(const std::string& key) const {
  for (const auto& [k, config] : _entries) {
    if (k == key) return &config;
  }
  return nullptr;
}

// Replacing a key keeps its place in the order; a new key goes last.
void ActionConfigMap::set(const std::string& key, ActionConfig config) {
  for (auto& [k, existing] : _entries) {
    if (k == key) {
      existing = std::move(config);
      return;
    }
  }
  _entries.emplace_back(key, std::move(config));
}

bool ActionConfigMap::remove(const std::string& key) {
  for (auto it = _entries.begin(); it != _entries.end(); ++it) {
    if (it->first == key) {
      _entries.erase(it);
      return true;
    }
  }
  return false;
}

Json ActionConfigMap::toJson() const {
  Json out = Json::object();
  for (const auto& [key, config] : _entries) {
    Json inner = Json::object();
    for (const auto& [k, v] : config) inner[k] = v;
    out[key] = std::move(inner);
  }
  return out;
}

// The result is built in a local map, so a throw halfway leaves the caller's own map as it was.
ActionConfigMap ActionConfigMap::fromJson(const Json& document, bool strict) {
  if (!document.is_object()) throw std::invalid_argument("the stored mapping is not a JSON object");
  ActionConfigMap out;
  for (const auto& [key, value] : document.items()) {
    if (!value.is_object()) {
      if (strict) throw std::invalid_argument("the mapping of " + key + " is not an object");
      continue;
    }
    ActionConfig config;
    // A stored number 500 becomes "500" and true becomes "true".
    for (const auto& [k, v] : value.items()) config[k] = jsonValueText(v);
    out.set(key, std::move(config));
  }
  return out;
}

std::optional<std::string> configValue(const ActionConfig& config, const std::string& key) {
  auto it = config.find(key);
  if (it == config.end()) return std::nullopt;
  return it->second;
}

std::string jsonValueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Dumping a string would wrap it in quotes, which is why texts return earlier.
  return json::dump(value);
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t out = 0;
  const char* first = text.data();
  // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+12" reads
  // as 12.
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
  // The whole text must be used up: "12ms" stops at the m and gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<double> parseDecimalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double out = 0;
  const char* first = text.data();
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
  // std::from_chars also reads "inf" and "nan", so the finite check is what refuses them.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

}  // namespace corvane
