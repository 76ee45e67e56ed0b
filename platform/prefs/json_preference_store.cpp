/*
 * Keeps preferences as one JSON object in a file, each key holding a boolean, integer,
 * floating-point number, string or list of strings. Loading tolerates damage: an unusable entry is
 * dropped alone, and a file that is not a JSON object is refused in favour of a fallback copy or
 * an empty set. Both cases clear `clean` and leave a message in `error`. Saving encodes the whole
 * map and writes it through atomic_file.
 */
#include "platform/prefs/json_preference_store.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/atomic_file.h"
#include "base/json.h"

namespace corvane {

namespace {

void warn(const std::string& message) {
  std::fprintf(stderr, "[Preferences] %s\n", message.c_str());
}

// Gives nullopt for null, nested objects and whatever else has no preference kind.
std::optional<PreferenceValue> valueOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::boolean:
      return PreferenceValue(j.get<bool>());
    case Json::value_t::number_integer:
      return PreferenceValue(j.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      // The parser stores non-negative integers as unsigned. 9223372036854775807 still fits the
      // signed type; one more would turn negative in the cast, so it is refused.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return PreferenceValue(static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float:
      return PreferenceValue(j.get<double>());
    case Json::value_t::string:
      return PreferenceValue(j.get<std::string>());
    case Json::value_t::array: {
      std::vector<std::string> list;
      list.reserve(j.size());
      for (const auto& item : j) {
        // One element of another type rejects the whole list: ["a", 1] is dropped, while [] is a
        // valid empty list.
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
      }
      return PreferenceValue(std::move(list));
    }
    default:
      return std::nullopt;
  }
}

// Goes on after a bad entry, so the others survive. With several bad ones, each is printed but
// `error` keeps only the last.
void decodeObject(const Json& object, MapPreferenceStore::Loaded& loaded, const std::string& source) {
  for (const auto& [key, j] : object.items()) {
    if (auto v = valueOf(j)) {
      loaded.values[key] = std::move(*v);
    } else {
      loaded.clean = false;
      loaded.error = source + ": the value of \"" + key + "\" has no known kind and was dropped";
      warn(loaded.error);
    }
  }
}

}  // namespace

JsonPreferenceStore::JsonPreferenceStore(std::string path) : _path(std::move(path)) {
  reload();
}

std::string JsonPreferenceStore::encode(const Values& values) {
  Json object = Json::object();
  for (const auto& entry : values) {
    // Named, not a structured binding: lambdas capture bindings only from clang 16 on.
    const auto& key = entry.first;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            Json list = Json::array();
            for (const auto& s : x) list.push_back(s);
            object[key] = std::move(list);
          } else {
            object[key] = x;
          }
        },
        entry.second);
  }
  return json::dump(object, json::Style::Indented) + "\n";
}

// False means that the text is no JSON object. Dropped entries still return true and show only in
// loaded.clean.
bool JsonPreferenceStore::decode(std::string_view text, Loaded& loaded) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return false;
  decodeObject(*parsed, loaded, "preferences");
  return true;
}

MapPreferenceStore::Loaded JsonPreferenceStore::load() {
  Loaded loaded;
  std::optional<Json> parsed;
  int rejected = 0;
  std::string why;
  // Judges each text offered by readWithFallback() and keeps the parsed result, so the accepted
  // text need not be parsed twice.
  auto accept = [&](std::string_view text) {
    std::string error;
    auto j = json::parse(text, &error);
    if (j && j->is_object()) {
      parsed = std::move(j);
      return true;
    }
    // Only the first refusal's reason is kept, even if a further copy is refused too.
    if (rejected++ == 0) why = j ? std::string("not a JSON object") : error;
    return false;
  };
  const auto content = atomic_file::readWithFallback(_path, accept);
  // A refused text counts as unclean even when another copy was then accepted, so the caller can
  // tell that the values may be older.
  if (rejected > 0) {
    loaded.clean = false;
    loaded.error = _path + " is unreadable (" + why + ")";
    warn(loaded.error + (content ? "; using its backup copy" : "; starting with no preferences"));
  }
  if (content && parsed) decodeObject(*parsed, loaded, _path);
  return loaded;
}

bool JsonPreferenceStore::persist(const Values& values, std::string& error) {
  return atomic_file::write(_path, encode(values), &error);
}

}  // namespace corvane
