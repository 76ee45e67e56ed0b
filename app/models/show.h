#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "app/models/date_time.h"
#include "app/models/json_type_error.h"
#include "app/models/ordered_map.h"
#include "app/models/result.h"

namespace corvane {

// Module control id -> the user's name for that module.
using ModuleNames = OrderedMap<std::int64_t, std::string>;
// Module control id -> the identity of the module last seen under it (1000 x type code + index).
using ModuleRoster = OrderedMap<std::int64_t, std::int64_t>;

// A named group of playlists (acts) in running order, with the names and roster of the
// effect modules it uses. An immutable value compared field by field; the show library
// replaces a show through copyWith.
class Show {
 public:
  struct Changes {
    std::optional<DateTime> createdAt{};
    std::optional<std::string> id{};
    std::optional<ModuleNames> moduleNames{};
    std::optional<ModuleRoster> moduleRoster{};
    std::optional<std::string> name{};
    std::optional<std::vector<std::string>> playlistIds{};
  };

  Show(std::string id, std::string name, std::vector<std::string> playlistIds, DateTime createdAt,
       std::string notes = "", ModuleNames moduleNames = {}, ModuleRoster moduleRoster = {});

  const std::string& id() const { return _id; }
  const std::string& name() const { return _name; }
  const std::vector<std::string>& playlistIds() const { return _playlistIds; }
  const DateTime& createdAt() const { return _createdAt; }
  const std::string& notes() const { return _notes; }
  const ModuleNames& moduleNames() const { return _moduleNames; }
  const ModuleRoster& moduleRoster() const { return _moduleRoster; }

  // Notes cannot be changed here; they are always carried over.
  Show copyWith(const Changes& changes) const;

  Json toJson() const;

  // Missing keys are defaulted (a missing id gets a fresh generated one); a value of the wrong
  // kind in "id", "name", "playlist_ids", "created_at" or "notes" fails the read. Unusable
  // entries of the module maps are skipped, never a failure.
  static Result<Show, JsonTypeError> fromJson(const Json& object);

  // Reads a list of shows (the first failing element fails the list). Shows stored without an
  // id each get an id that no other show of the list has, so that two of them read in the same
  // millisecond cannot end up as one show.
  static Result<std::vector<Show>, JsonTypeError> listFromJson(const Json& array);
  static Json listToJson(const std::vector<Show>& shows);

  // "show_" followed by the current time in milliseconds since the Unix epoch. Successive calls
  // in one process never repeat: a call within the same millisecond takes the next number.
  static std::string generateId();

  // "Show(id=…, name=…, playlists=N)".
  std::string toString() const;

  friend bool operator==(const Show&, const Show&) = default;

 private:
  std::string _id;
  std::string _name;
  std::vector<std::string> _playlistIds;
  DateTime _createdAt;
  std::string _notes;
  ModuleNames _moduleNames;
  ModuleRoster _moduleRoster;
};

}  // namespace corvane
