#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace corvane {

// What one input does: text keys to text values ("type", "target", "fade", "label", "delay",
// "double_type", "tap_window_ms", ...). Every value is a text, numbers too.
using ActionConfig = std::map<std::string, std::string>;

// The log callback the input objects write through: a tag and a message.
using InputLog = std::function<void(std::string_view tag, std::string_view message)>;

// Trigger key -> action config, in insertion order (the stored JSON keeps that order).
class ActionConfigMap {
 public:
  const ActionConfig* find(const std::string& key) const;
  void set(const std::string& key, ActionConfig config);
  bool remove(const std::string& key);
  bool empty() const { return _entries.empty(); }
  std::size_t size() const { return _entries.size(); }
  const std::vector<std::pair<std::string, ActionConfig>>& entries() const { return _entries; }

  Json toJson() const;
  // Every entry whose value is an object, its values turned into texts; other entries are
  // skipped, or refused with std::invalid_argument when `strict`. Throws on a document that
  // is not an object.
  static ActionConfigMap fromJson(const Json& document, bool strict);

 private:
  std::vector<std::pair<std::string, ActionConfig>> _entries;
};

// The value of a key of a config, when present.
std::optional<std::string> configValue(const ActionConfig& config, const std::string& key);

// The text form of a JSON value as the stored maps hold it: a text unchanged, anything else
// written as JSON ("1.5", "true", "null").
std::string jsonValueText(const Json& value);

// A whole decimal integer ("-12", "500"); none for anything else, overflow included.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);
// A finite decimal number ("1.5", "0", "-2e1"); none for anything else.
std::optional<double> parseDecimalNumber(std::string_view text);

}  // namespace corvane
