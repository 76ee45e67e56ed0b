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

// Where one playlist's save writes: its file, its empty marker, and the folders the stored
// forms of its sound paths are taken against.
struct PlaylistPlaces {
  std::string file;
  std::string marker;
  std::string playlistFolder;
  std::string dataFolder;
};

// The steps of a save of the playlist file, in the one order every writer keeps: the marker
// before an empty list, the list, the marker removed after a non-empty one, so that an empty
// file never stands without its marker (which a load would take as damage). `files` makes
// each step with its writer's own crash-safe write: writeMarker(path, text),
// writeList(path, text) and removeMarker(path). `text` gets the list's text, which the light
// copy repeats. Synchronous: call it on the thread pool.
template <class Files>
void writePlaylistFile(Files& files, const std::string& id, const PlaylistPlaces& at, std::vector<SimpleCue>& cues,
                       std::string& text) {
  const bool empty = cues.empty();
  text = listText(cues, at.playlistFolder, at.dataFolder);
  if (empty) files.writeMarker(at.marker, emptyMarkerText(id));
  files.writeList(at.file, text);
  if (!empty) files.removeMarker(at.marker);
}

// The light copy is {"version":1,"playlistId","savedAt","cues":<the playlist file's text>}:
// the head, the playlist file's bytes unchanged, then the tail.
std::string lightCopyHead(const std::string& id, const std::string& savedAt);
inline constexpr std::string_view kLightCopyTail = "}";
std::string lightCopyText(const std::string& id, const std::string& savedAt, std::string_view listText);

}  // namespace corvane::playlist_format
