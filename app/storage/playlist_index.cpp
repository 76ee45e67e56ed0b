#include "app/storage/playlist_index.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/storage/safe_paths.h"

namespace corvane {

PlaylistIndex PlaylistIndex::fresh() {
  PlaylistIndex index;
  index.playlists.set(kDefaultId, kDefaultName);
  return index;
}

bool operator==(const PlaylistIndex& a, const PlaylistIndex& b) {
  if (a.activeId != b.activeId || a.playlists.size() != b.playlists.size()) return false;
  auto ia = a.playlists.begin();
  for (auto ib = b.playlists.begin(); ib != b.playlists.end(); ++ia, ++ib) {
    if (*ia != *ib) return false;
  }
  return true;
}

namespace playlist_index_json {

namespace {

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The members of a "playlists" object, all texts; false on any other kind.
bool readNames(const Json& object, PlaylistNames& out, std::string* error) {
  if (!object.is_object()) return fail(error, "\"playlists\" is not an object");
  for (const auto& [id, name] : object.items()) {
    if (!name.is_string()) return fail(error, "the name of playlist \"" + id + "\" is not a text");
    // An id that cannot name a folder would fail every operation that takes it: it is left
    // out here rather than carried into the screens.
    if (!safe_paths::isSafeName(id)) continue;
    out.set(id, name.get<std::string>());
  }
  return true;
}

// The document as a JSON object, or none with why ("the <what> is not an object").
std::optional<Json> parseObject(std::string_view text, const char* what, std::string* error) {
  std::string parseError;
  auto parsed = json::parse(text, &parseError);
  if (!parsed) {
    fail(error, parseError);
    return std::nullopt;
  }
  if (!parsed->is_object()) {
    fail(error, std::string("the ") + what + " is not an object");
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

std::string encode(const std::optional<std::string>& activeId, const PlaylistNames& playlists) {
  Json out = Json::object();
  out["activeId"] = activeId ? Json(*activeId) : Json(nullptr);
  Json names = Json::object();
  for (const auto& [id, name] : playlists) names[id] = name;
  out["playlists"] = std::move(names);
  return json::dump(out);
}

std::optional<PlaylistIndex> decode(std::string_view text, std::string* error) {
  auto parsed = parseObject(text, "index", error);
  if (!parsed) return std::nullopt;
  PlaylistIndex index;
  auto active = parsed->find("activeId");
  if (active != parsed->end() && !active->is_null()) {
    if (!active->is_string()) {
      fail(error, "\"activeId\" is not a text");
      return std::nullopt;
    }
    index.activeId = active->get<std::string>();
  }
  auto names = parsed->find("playlists");
  if (names == parsed->end() || names->is_null()) {
    index.playlists.set(PlaylistIndex::kDefaultId, PlaylistIndex::kDefaultName);
  } else if (!readNames(*names, index.playlists, error)) {
    return std::nullopt;
  }
  return index;
}

std::optional<PlaylistIndex> decodeLightCopy(std::string_view text, std::string* error) {
  auto parsed = parseObject(text, "light copy", error);
  if (!parsed) return std::nullopt;
  PlaylistIndex index;
  auto names = parsed->find("playlists");
  if (names != parsed->end() && !readNames(*names, index.playlists, error)) return std::nullopt;
  // A copy that lists nothing is no failure: there is simply nothing to restore.
  if (index.playlists.empty()) return std::nullopt;
  auto active = parsed->find("activeId");
  if (active != parsed->end() && active->is_string() && index.playlists.contains(active->get<std::string>())) {
    index.activeId = active->get<std::string>();
  } else {
    index.activeId = index.playlists.begin()->first;
  }
  return index;
}

}  // namespace playlist_index_json

}  // namespace corvane
