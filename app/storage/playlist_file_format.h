#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/models/simple_cue.h"

// The bytes of a saved playlist, for every writer of its files (the storage service's saves
// and the show library's journalled ones): the playlist file's text, the empty marker beside
// an empty list and the light copy of a non-empty one. A change of the format is made here
// once.
namespace corvane::playlist_format {

// The playlist file's text: the cues with their sound paths in the stored form for the
// playlist's folder (`cues` are changed to that form). Builds a long text: call it on the
// thread pool.
std::string listText(std::vector<SimpleCue>& cues, const std::string& playlistFolder, const std::string& dataFolder);

// The empty marker's text, {"playlistId","empty":true}.
std::string emptyMarkerText(const std::string& id);

// The light copy is {"version":1,"playlistId","savedAt","cues":<the playlist file's text>}:
// the head, the playlist file's bytes unchanged, then the tail.
std::string lightCopyHead(const std::string& id, const std::string& savedAt);
inline constexpr std::string_view kLightCopyTail = "}";
std::string lightCopyText(const std::string& id, const std::string& savedAt, std::string_view listText);

}  // namespace corvane::playlist_format
