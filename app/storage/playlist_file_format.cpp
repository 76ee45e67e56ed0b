/*
 * Produces the JSON texts of a playlist: its cue list, its empty marker and its light copy.
 */
#include "app/storage/playlist_file_format.h"

#include <nlohmann/json.hpp>

#include "app/storage/cue_path_forms.h"
#include "base/json.h"

namespace corvane::playlist_format {

// Changes the caller's cues as well as returning the text: with playlist folder "/p", an audio cue
// at "/p/media/a.wav" becomes "media/a.wav" in both.
std::string listText(std::vector<SimpleCue>& cues, const std::string& playlistFolder, const std::string& dataFolder) {
  for (auto& cue : cues) {
    if (cue.type() != CueType::audio || cue.path().empty()) continue;
    std::string stored = cue_paths::storedForm(cue.path(), playlistFolder, dataFolder);
    if (stored == cue.path()) continue;
    SimpleCue::Changes changes;
    changes.path = std::move(stored);
    cue = cue.copyWith(changes);
  }
  return SimpleCue::dumpList(cues);
}

std::string emptyMarkerText(const std::string& id) {
  Json marker = Json::object();
  marker["playlistId"] = id;
  marker["empty"] = true;
  return json::dump(marker);
}

// Leaves the object open after "cues":, so the list text can be appended without parsing it again;
// that text must already be valid JSON.
std::string lightCopyHead(const std::string& id, const std::string& savedAt) {
  std::string head = "{\"version\":1,\"playlistId\":";
  head += json::dump(Json(id));
  head += ",\"savedAt\":";
  head += json::dump(Json(savedAt));
  head += ",\"cues\":";
  return head;
}

std::string lightCopyText(const std::string& id, const std::string& savedAt, std::string_view listText) {
  std::string copy = lightCopyHead(id, savedAt);
  copy += listText;
  copy += kLightCopyTail;
  return copy;
}

}  // namespace corvane::playlist_format
