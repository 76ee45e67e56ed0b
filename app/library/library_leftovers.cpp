#include "app/library/library_leftovers.h"

#include <cctype>
#include <filesystem>
#include <string_view>

#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "app/storage/playlist_loaders.h"

namespace corvane::library_leftovers {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTmp = ".tmp";
constexpr std::string_view kLightCopy = "_latest.json";
constexpr std::string_view kRefused = "_refused_";
constexpr std::string_view kEmptyMarker = "_intentional_empty.json";

std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

// The refused copies of a playlist are written in the queue of their name without ".json"
// and without the "-2", "-3" ... that a second copy of the same millisecond takes.
std::string refusedQueue(const std::string& backups, std::string stem) {
  const std::size_t dash = stem.rfind('-');
  if (dash != std::string::npos && dash + 1 < stem.size() && dash > stem.rfind(kRefused)) {
    bool digits = true;
    for (std::size_t i = dash + 1; i < stem.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(stem[i]));
    if (digits) stem.resize(dash);
  }
  return join(backups, stem);
}

bool reads(LibraryFileSystem& files, const std::string& path, Temporary::Kind kind) {
  std::optional<std::string> text;
  try {
    text = files.readFile(path);
  } catch (const FileStepError&) {
    return false;
  }
  if (!text) return false;
  if (kind == Temporary::Kind::playlist) return playlist_loaders::isPlaylistText(*text);
  const auto cues = playlist_loaders::lightCopyCues(*text);
  return cues && cues->is_array() && !cues->empty();
}

void findIn(LibraryFileSystem& files, const std::string& folder, const std::string& backups,
            std::vector<Temporary>& out) {
  for (const auto& entry : files.listFolder(folder)) {
    const std::string& name = entry.name;
    if (entry.kind != EntryKind::file || name.size() <= kTmp.size() || !name.ends_with(kTmp)) continue;
    const std::string of = name.substr(0, name.size() - kTmp.size());
    Temporary temporary{join(folder, name), join(folder, of), {}, Temporary::Kind::none};
    if (of.ends_with(".bak")) {
      // A copy of the previous content that never took the ".bak" name: the queue of its file.
      temporary.queue = join(folder, of.substr(0, of.size() - 4));
    } else if (folder == backups && of.find(kRefused) != std::string::npos && of.ends_with(".json")) {
      temporary.queue = refusedQueue(backups, of.substr(0, of.size() - 5));
    } else if (folder == backups && of.ends_with(kEmptyMarker)) {
      // A marker is only ever tested for being there.
    } else if (folder == backups && of.ends_with(kLightCopy) && of != "shows_index_latest.json" &&
               of != "playlists_index_latest.json") {
      temporary.fallbackOf = temporary.queue;
      temporary.kind = Temporary::Kind::lightCopy;
    } else if (folder != backups && of == "playlist.json") {
      temporary.fallbackOf = temporary.queue;
      temporary.kind = Temporary::Kind::playlist;
    } else {
      continue;  // not one of ours, or judged elsewhere (the indexes)
    }
    out.push_back(std::move(temporary));
  }
}

}  // namespace

std::vector<Temporary> find(LibraryFileSystem& files, const LibraryLayout& layout) {
  std::vector<Temporary> out;
  // The data folder itself holds the indexes: only their ".bak.tmp" is judged here.
  findIn(files, layout.dataFolder(), layout.backups(), out);
  const std::string backups = layout.backups();
  if (files.kindOf(backups) == EntryKind::folder) findIn(files, backups, backups, out);
  const std::string playlists = layout.playlists();
  if (files.kindOf(playlists) != EntryKind::folder) return out;
  for (const auto& entry : files.listFolder(playlists)) {
    if (entry.kind == EntryKind::folder) findIn(files, join(playlists, entry.name), backups, out);
  }
  return out;
}

bool removeIfLeftover(LibraryFileSystem& files, const Temporary& temporary) {
  if (files.kindOf(temporary.path) != EntryKind::file) return false;
  if (!temporary.fallbackOf.empty() && !reads(files, temporary.fallbackOf, temporary.kind) &&
      !reads(files, temporary.fallbackOf + ".bak", temporary.kind)) {
    return false;
  }
  files.removeFile(temporary.path);
  files.syncFolder(fs::path(temporary.path).parent_path().string());
  return true;
}

}  // namespace corvane::library_leftovers
