#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/models/simple_cue.h"
#include "base/json.h"
#include "tests/support/temp_folder.h"

namespace corvane::testing {

// Sounds whose names this computer allows and archives find awkward (a colon, a backslash,
// 200 bytes), each kept in its playlist's media folder and somewhere else: the round trips
// of both bundle kinds.
struct AwkwardSound {
  std::string name;
  bool inMedia = false;
  std::string playlistId() const { return inMedia ? "inside" : "outside"; }
  std::string bytes() const { return "sound of " + name; }
};

inline std::vector<AwkwardSound> awkwardSounds() {
  std::vector<AwkwardSound> out;
  for (const std::string& name : {std::string("Ato 1: abertura.wav"), std::string("x\\y.wav"), std::string(196, 'n') + ".wav"})
    for (bool inMedia : {true, false}) out.push_back({name, inMedia});
  return out;
}

// The sound and a playlist of one audio cue playing it: by its media path, or by its full
// path when it is kept elsewhere.
inline void writePlaylistPlaying(const std::filesystem::path& playlists, const std::filesystem::path& elsewhere,
                                 const AwkwardSound& sound) {
  const std::filesystem::path folder = playlists / sound.playlistId();
  const std::filesystem::path file = sound.inMedia ? folder / "media" / sound.name : elsewhere / sound.name;
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::create_directories(folder);
  std::ofstream(file, std::ios::binary) << sound.bytes();
  Json cue = {{"id", "1"}, {"type", "audio"}, {"title", "A"}, {"path", sound.inMedia ? "media/" + sound.name : file.string()}};
  std::ofstream(folder / "playlist.json", std::ios::binary) << Json::array({cue}).dump();
}

// What an imported cue plays, its path taken as the storage gives it back.
inline std::string playedBytes(const std::filesystem::path& playlistFolder, const SimpleCue& cue) {
  const std::filesystem::path path(cue.path());
  return readText(path.is_absolute() ? path : playlistFolder / path);
}

}  // namespace corvane::testing
