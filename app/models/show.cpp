/*
 * Converts shows between their JSON form and immutable Show values, and hands out ids for shows
 * stored without one. A read goes through readChecked, which rejects anything but an object and
 * turns a ReadFailure from readShow into a Failure. readShow also reports whether it had to
 * generate the id; listFromJson needs that to settle clashes once the whole list is read, while a
 * single fromJson ignores it. The counter in generateId is shared by the whole process.
 */
#include "app/models/show.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <unordered_set>

#include "app/models/json_read.h"

namespace corvane {

namespace {

using namespace json_read;

// A control id key: the decimal text of an integer, an optional sign included.
std::optional<std::int64_t> controlIdOf(std::string_view key) {
  // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand: "+7"
  // gives 7.
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty() || key.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  // The whole key must be consumed and fit 64 bits: "12a" is refused although 12 was parsed.
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return value;
}

// take turns an entry into an optional V; an empty one skips that entry only. A missing value or
// one that is not an object gives an empty map, so take never decides whether the read fails.
template <class V, class Take>
OrderedMap<std::int64_t, V> readModuleMap(const Json* value, Take take) {
  OrderedMap<std::int64_t, V> out;
  if (!value || !value->is_object()) return out;
  for (const auto& [key, entry] : value->get_ref<const Json::object_t&>()) {
    const auto id = controlIdOf(key);
    if (!id) continue;
    if (auto v = take(entry)) out.set(*id, std::move(*v));
  }
  return out;
}

// The fields are read in a fixed order, so with several bad values the first one read is reported.
Show readShow(const Json& object, bool& generatedId) {
  auto id = text(present(object, "id"), "id");
  generatedId = !id;
  auto name = text(present(object, "name"), "name");
  auto playlistIds = textList(present(object, "playlist_ids"), "playlist_ids");
  const auto createdText = text(present(object, "created_at"), "created_at");
  auto notes = text(present(object, "notes"), "notes");

  // A date text that does not parse is treated like a missing one: the show gets the current time
  // below.
  std::optional<DateTime> createdAt = createdText ? DateTime::parse(*createdText) : std::nullopt;

  // An empty name is dropped like a non-string, leaving the module without an entry.
  auto names = readModuleMap<std::string>(present(object, "module_names"), [](const Json& v) {
    return (v.is_string() && !v.get_ref<const std::string&>().empty())
               ? std::optional<std::string>(v.get_ref<const std::string&>())
               : std::nullopt;
  });
  auto roster =
      readModuleMap<std::int64_t>(present(object, "module_roster"), [](const Json& v) { return integerOf(v); });

  return Show(id ? std::move(*id) : Show::generateId(), name ? std::move(*name) : "Show", std::move(playlistIds),
              createdAt ? *createdAt : DateTime::now(), notes ? std::move(*notes) : "", std::move(names),
              std::move(roster));
}

// generatedId is left untouched when object is not an object, so callers initialize it and rely on
// it only after a success.
Result<Show, JsonTypeError> readChecked(const Json& object, bool& generatedId) {
  if (!object.is_object()) {
    return Failure<JsonTypeError>(JsonTypeError{"show: expected an object, found " + std::string(kindName(object))});
  }
  try {
    return Success<Show>(readShow(object, generatedId));
  } catch (const ReadFailure& e) {
    return Failure<JsonTypeError>(JsonTypeError{e.message});
  }
}

}  // namespace

Show::Show(std::string id, std::string name, std::vector<std::string> playlistIds, DateTime createdAt,
           std::string notes, ModuleNames moduleNames, ModuleRoster moduleRoster)
    : _id(std::move(id)),
      _name(std::move(name)),
      _playlistIds(std::move(playlistIds)),
      _createdAt(createdAt),
      _notes(std::move(notes)),
      _moduleNames(std::move(moduleNames)),
      _moduleRoster(std::move(moduleRoster)) {}

// An empty value still counts as given: passing an empty ModuleNames removes all names, while
// leaving the field out keeps them.
Show Show::copyWith(const Changes& c) const {
  return Show(c.id.value_or(_id), c.name.value_or(_name), c.playlistIds.value_or(_playlistIds),
              c.createdAt.value_or(_createdAt), _notes, c.moduleNames.value_or(_moduleNames),
              c.moduleRoster.value_or(_moduleRoster));
}

Json Show::toJson() const {
  ObjectBuilder out(7);
  out.add("id", _id);
  out.add("name", _name);
  out.add("playlist_ids", _playlistIds);
  out.add("created_at", _createdAt.toIso8601String());
  out.add("notes", _notes);
  // Empty maps are left out; readShow gives an empty map for a missing key, so nothing is lost.
  if (!_moduleNames.empty()) {
    ObjectBuilder names(_moduleNames.size());
    // JSON keys are text, so ids are written in decimal, the form controlIdOf reads back.
    for (const auto& [id, name] : _moduleNames) names.add(std::to_string(id), name);
    out.add("module_names", names.take());
  }
  if (!_moduleRoster.empty()) {
    ObjectBuilder roster(_moduleRoster.size());
    for (const auto& [id, identity] : _moduleRoster) roster.add(std::to_string(id), identity);
    out.add("module_roster", roster.take());
  }
  return out.take();
}

Result<Show, JsonTypeError> Show::fromJson(const Json& object) {
  bool generated = false;
  return readChecked(object, generated);
}

// Works in two passes because a stored id may come later in the list than a generated one it
// clashes with. The first pass reads every show and collects the stored ids; the second replaces
// the generated ids found among them.
Result<std::vector<Show>, JsonTypeError> Show::listFromJson(const Json& array) {
  if (!array.is_array()) return Failure<JsonTypeError>(JsonTypeError{"show list: expected a list"});
  std::vector<Show> shows;
  std::vector<std::size_t> generated;
  std::unordered_set<std::string> storedIds;
  shows.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    bool generatedId = false;
    auto show = readChecked(array[i], generatedId);
    // The position counts from zero, so a fault in the third element starts with "show 2: ".
    if (!show)
      return Failure<JsonTypeError>(JsonTypeError{"show " + std::to_string(i) + ": " + show.failure().message});
    if (generatedId) {
      generated.push_back(i);
    } else {
      storedIds.insert(show.value().id());
    }
    shows.push_back(std::move(show).value());
  }
  // Generated ids never repeat among themselves; they could still meet a stored one.
  for (const auto i : generated) {
    // If both a stored and a generated id are "show_1000", the next call gives "show_1001" or
    // later, and the loop goes on until the id is free.
    std::string id = shows[i].id();
    while (storedIds.count(id)) id = generateId();
    if (id != shows[i].id()) shows[i] = shows[i].copyWith({.id = id});
  }
  return Success<std::vector<Show>>(std::move(shows));
}

Json Show::listToJson(const std::vector<Show>& shows) {
  Json array = Json::array();
  for (const auto& show : shows) array.push_back(show.toJson());
  return array;
}

// The last number handed out is kept in an atomic, so threads may call this at once. Uniqueness
// holds within the process only, which is why listFromJson still compares with stored ids.
std::string Show::generateId() {
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::int64_t previous = last.load(std::memory_order_relaxed);
  std::int64_t next = 0;
  // With last at 1000, a clock reading of 1000, or of 900 after being set back, gives 1001. When
  // another thread gets in first, the failed exchange reloads previous and next is worked out
  // again. Relaxed ordering is enough because no other data depends on the counter.
  do {
    next = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, next, std::memory_order_relaxed));
  return "show_" + std::to_string(next);
}

std::string Show::toString() const {
  return "Show(id=" + _id + ", name=" + _name + ", playlists=" + std::to_string(_playlistIds.size()) + ")";
}

}  // namespace corvane
