/*
 * Packs a playlist folder into a bundle zip, and unpacks a bundle into a new playlist folder. Both
 * are coroutines that send the heavy file work to the pool and come back to the loop for progress
 * and storage calls. Export points the cues at "media/" entries and ends the zip with a manifest
 * of digests. Import extracts and checks the sounds, repairs the cues and saves them as the active
 * playlist before it turns to the vision data. An exception in export removes the bundle file; one
 * in import removes the new folder and reactivates the earlier playlist.
 */
#include "app/library/bundles/playlist_bundle_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/background.h"
#include "base/json.h"
#include "base/utf8.h"
#include "app/library/bundles/archive_entry_name.h"
#include "app/library/bundles/background_zip_writer.h"
#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/sha256.h"
#include "app/models/cue_automation.h"
#include "app/models/simple_cue.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
std::string fileNameOf(const std::string& path) { return std::string(archive::entryFileName(path)); }

// Uses localtime_r, which fills the caller's own struct instead of a buffer shared between
// threads.
std::tm localTime(std::int64_t wallMs) {
  const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

// The milliseconds come from the remainder: 1700000000123 ends in ".123". No zone offset is
// written, so the text can be read only as local time of the exporting machine.
std::string isoLocal(std::int64_t wallMs) {
  const std::tm tm = localTime(wallMs);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(wallMs % 1000));
  return buffer;
}

// The cue list of a playlist file: an array, or the "cues" of an object; nothing otherwise.
std::optional<Json> cueArray(const Json& root) {
  if (root.is_array()) return root;
  if (root.is_object() && root.contains("cues") && root["cues"].is_array()) return root["cues"];
  return std::nullopt;
}

// ---- export ----

struct PreparedExport {
  std::vector<BackgroundZipEntry> media;
  std::string playlistJson;
  std::shared_ptr<FileHashes> hashes;  // of `media`, in its order
  int cueCount = 0;
  std::vector<std::string> warnings;
};

// The playlist's cue paths name the user's own files: joined as they are, whatever their
// names hold.
fs::path resolveSource(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  // These are returned without looking at the disk. Other paths are tried inside the playlist
  // folder, then by file name in its "media" folder. If nothing matches, the path comes back
  // unchanged and the caller's own file test decides.
  if (fs::path(path).is_absolute() || startsWith(path, "assets/")) return path;
  if (fs::path inside = folder / path; fs::is_regular_file(inside, ec)) return inside;
  for (const std::string& name : archive::storedFileNames(path)) {
    if (fs::path media = folder / "media" / name; !name.empty() && fs::is_regular_file(media, ec)) return media;
  }
  return path;
}

// Works in passes: parse the cues, collect each distinct sound as a zip entry, attach the hashes,
// then write the cue list with its new paths. The hashes are only set up here; the export starts
// them later.
PreparedExport prepareExport(const fs::path& folder) {
  PreparedExport out;
  std::optional<std::string> text = atomic_file::readFile((folder / "playlist.json").string());
  if (!text) throw std::runtime_error("cannot read playlist.json");
  std::string error;
  std::optional<Json> root = json::parse(*text, &error);
  if (!root) throw std::runtime_error(error);
  Json elements = cueArray(*root).value_or(Json::array());
  std::vector<SimpleCue> cues;
  for (const Json& element : elements) {
    // Cues of type "play" are dropped before parsing, so they are neither exported nor counted.
    // Import skips them as well.
    if (element.is_object() && element.contains("type") && element["type"] == "play") continue;
    auto parsed = SimpleCue::fromJson(element);
    if (!parsed) throw std::runtime_error(parsed.failure().message);
    cues.push_back(parsed.value());
  }
  // Keyed by the resolved file, so two cues that play the same sound share one entry. The set
  // beside it guards the other case, two different files with the same name.
  std::map<std::string, std::string> included;  // source -> entry path
  std::set<std::string> names;
  for (const SimpleCue& cue : cues) {
    if (cue.type() != CueType::audio || cue.path().empty()) continue;
    const fs::path source = resolveSource(folder, cue.path());
    if (included.count(source.string())) continue;
    std::error_code ec;
    // A missing sound is no failure: its cue stays in the list and the warning names the file.
    // Nothing is added to the map, so a second cue with that path warns again.
    if (!fs::is_regular_file(source, ec)) {
      out.warnings.push_back("Audio not found: " + source.filename().string());
      continue;
    }
    // Under a name every reader takes as it is; the cue is pointed at that name.
    std::string name = archive::portableFileName(source.filename().string());
    // The suffix starts at the number of entries so far. If "intro.mp3" is the only entry and a
    // second, different "intro.mp3" comes, it becomes "intro_1.mp3"; were that taken too,
    // "intro_2.mp3" would be tried.
    if (names.count(name)) {
      const fs::path portable(name);
      const std::string stem = portable.stem().string(), ext = portable.extension().string();
      std::size_t n = out.media.size();
      do {
        name = stem + "_" + std::to_string(n++) + ext;
      } while (names.count(name));
    }
    names.insert(name);
    const std::string entry = "media/" + name;
    const auto size = fs::file_size(source, ec);
    if (ec) throw std::runtime_error("cannot measure " + source.string());
    out.media.push_back({entry, source.string(), std::nullopt, static_cast<std::int64_t>(size)});
    included.emplace(source.string(), entry);
  }
  // The sounds are hashed while the zip writer copies them, from the moment the writer
  // starts: begun earlier, the hashing would fill the pool's queue and the copy, the longer
  // of the two, would wait behind it. The manifest that holds the digests is the bundle's
  // last entry.
  std::vector<fs::path> files;
  files.reserve(out.media.size());
  // Keeps the order of the media entries, because sums and digests are later fetched by index. The
  // dereference holds since each media entry was made with a file path.
  for (const BackgroundZipEntry& entry : out.media) files.emplace_back(*entry.filePath);
  out.hashes = std::make_shared<FileHashes>(std::move(files), 0, FileHashes::Start::later);
  // The same read gives each sound's CRC-32 to the zip writer, which then copies it unread.
  for (std::size_t i = 0; i < out.media.size(); ++i) {
    // Shares ownership of the hashes, so they live as long as the entry that asks for them. When
    // no sums are available, the writer is told so by an empty result.
    out.media[i].fileSum = [hashes = out.hashes, i](bool wait) -> std::optional<ZipFileSum> {
      std::optional<FileSums> sums = hashes->sumsOf(i, wait);
      if (!sums) return std::nullopt;
      return ZipFileSum{sums->crc32, sums->size, sums->modifiedSec, sums->modifiedNsec};
    };
  }
  Json list = Json::array();
  for (const SimpleCue& cue : cues) {
    SimpleCue::Changes change;
    // A file missing on this machine says nothing about the one that imports, so the error mark is
    // not carried along.
    change.hasError = false;
    if (cue.type() == CueType::audio && !cue.path().empty()) {
      // Resolving again gives the key used in the first pass. A cue whose sound was not packed
      // still gets a bundle path: a missing "/sounds/door.wav" becomes "media/door.wav", which
      // import will report as not found.
      auto found = included.find(resolveSource(folder, cue.path()).string());
      change.path = found != included.end() ? found->second : "media/" + fileNameOf(cue.path());
    }
    list.push_back(cue.copyWith(change).toJson());
  }
  out.cueCount = static_cast<int>(cues.size());
  out.playlistJson = json::dump(list);
  return out;
}

// ---- import ----

struct OpenedBundle {
  std::shared_ptr<ZipArchiveReader> reader;
  std::optional<std::string> manifestText;
  std::string playlistEntry;
  std::string playlistText;
};

// An archive without entries is returned at once, and the caller gives that case its own message.
// Otherwise all names are checked before any contents are read. The reader stays open in the
// result because the sounds are extracted from it later.
OpenedBundle openBundle(const fs::path& zipPath, const ZipLimits& limits) {
  OpenedBundle out;
  out.reader = ZipArchiveReader::open(zipPath, limits);
  if (out.reader->entries().empty()) return out;
  for (const ZipEntryInfo& entry : out.reader->entries()) {
    if (auto reason = archive::unreadableEntryName(entry.name)) throw ZipReadError("refused entry name (" + *reason + ")");
  }
  if (const ZipEntryInfo* manifest = out.reader->find("manifest.json")) out.manifestText = out.reader->readSmall(*manifest);
  const ZipEntryInfo* playlist = out.reader->find("playlist.json");
  if (!playlist) {
    // Without a "playlist.json", the first JSON at the root in directory order is taken, except
    // the manifest.
    for (const ZipEntryInfo& entry : out.reader->entries()) {
      const std::string low = lower(entry.name);
      if (!entry.isDirectory && entry.name.find('/') == std::string::npos && endsWith(low, ".json") && low != "manifest.json") {
        playlist = &entry;
        break;
      }
    }
  }
  if (playlist) {
    // Left empty when no playlist was found, which is how the caller recognises that case.
    out.playlistEntry = playlist->name;
    out.playlistText = out.reader->readSmall(*playlist);
  }
  return out;
}

struct ExtractedMedia {
  std::vector<std::pair<std::string, std::string>> files;  // entry name or "media/<name>" -> written file
  std::vector<std::string> mismatched;                     // file names whose hash differs
};

using BytesReport = std::function<void(std::int64_t, std::int64_t, int, int)>;

// Runs on a pool thread, and calls report there. The expected map goes from full entry name to
// digest. Planning comes first, so that the totals and the disk space are known before a byte is
// written.
ExtractedMedia extractMedia(ZipArchiveReader& reader, const fs::path& mediaFolder, const std::map<std::string, std::string>& expected,
                            const BytesReport& report) {
  ExtractedMedia out;
  // Each sound goes into the media folder under the file-name part of its entry's name; of
  // entries that share a file name the later wins, so the earlier are not unpacked at all.
  std::vector<std::pair<const ZipEntryInfo*, std::string>> sounds;
  std::map<std::string, std::size_t> last;
  for (const ZipEntryInfo& entry : reader.entries()) {
    if (entry.isDirectory || !startsWith(entry.name, "media/") || fileNameOf(entry.name).empty()) continue;
    std::optional<std::string> name = archive::entryFilePart(entry.name);
    if (!name) throw ZipReadError("refused entry name " + entry.name);
    // Overwriting leaves the index of the last entry with that name. With "media/a.mp3" at 0 and
    // "media/old/a.mp3" at 1, the map holds 1 and only the second is unpacked.
    last[*name] = sounds.size();
    sounds.emplace_back(&entry, std::move(*name));
  }
  // Entries that lose to a later one are listed too, so a cue that names such an entry still finds
  // the file written under the shared name.
  for (const auto& [entry, name] : sounds) out.files.emplace_back(entry->name, (mediaFolder / name).string());
  auto wins = [&](std::size_t i) { return last[sounds[i].second] == i; };
  std::int64_t bytesTotal = 0, bytesDone = 0, sinceReport = 0;
  int entriesTotal = 0, entriesDone = 0;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    if (!wins(i)) continue;
    // Only entries that will be unpacked count, at the sizes the archive declares.
    bytesTotal += static_cast<std::int64_t>(sounds[i].first->declaredSize);
    ++entriesTotal;
  }
  // A show computer's disk is not filled by an import: the sounds must fit with room to spare.
  std::error_code ec;
  const fs::space_info space = fs::space(mediaFolder, ec);
  // The reserve is 256 MiB: sounds of 100 MiB need 356 MiB available. If the free space cannot be
  // read, the test is skipped and extraction goes ahead.
  if (!ec && static_cast<std::uint64_t>(bytesTotal) + (256ull << 20) > space.available) {
    throw std::runtime_error("not enough free disk space for " + std::to_string(bytesTotal >> 20) + " MB of sounds");
  }
  std::vector<fs::path> written;
  std::vector<std::pair<std::string, std::string>> checked;  // entry name, file name
  // Stored sounds are copied by the kernel straight out of the bundle; each written file is
  // read back once, while the next is copied, for its CRC and its SHA-256. Writing back to
  // the disk starts after each file, and one sync at the end waits for all of them.
  ExtractChecks checks;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    if (!wins(i)) continue;
    const ZipEntryInfo& entry = *sounds[i].first;
    const std::string& name = sounds[i].second;
    const fs::path target = mediaFolder / name;
    ExtractOptions options;
    options.syncNow = false;
    options.checks = &checks;
    reader.extractTo(
        entry, target,
        [&](std::uint64_t n) {
          bytesDone += static_cast<std::int64_t>(n);
          sinceReport += static_cast<std::int64_t>(n);
          // At most one report for each 8 MiB within a file, plus one after each finished file, so
          // small read steps do not flood the receiver.
          if (report && sinceReport >= (8 << 20)) {
            sinceReport = 0;
            report(bytesDone, bytesTotal, entriesDone, entriesTotal);
          }
        },
        options);
    ++entriesDone;
    if (report) report(bytesDone, bytesTotal, entriesDone, entriesTotal);
    // A second name for the same file, for cues whose path is "media/" plus the bare file name.
    out.files.emplace_back("media/" + name, target.string());
    written.push_back(target);
    // Kept in extraction order, the same order in which the digests are asked for by index below.
    checked.emplace_back(entry.name, name);
  }
  // Must come before the digests are used, since the last file may still be being read back.
  checks.finish();
  for (std::size_t i = 0; i < checked.size(); ++i) {
    auto want = expected.find(checked[i].first);
    // An entry the manifest does not mention is accepted unchecked. A differing digest is only
    // noted; the file stays and the caller turns it into a warning.
    if (want != expected.end() && checks.digest(i) != want->second) out.mismatched.push_back(checked[i].second);
  }
  ZipArchiveReader::syncExtracted(written);
  return out;
}

}  // namespace

PlaylistBundleService::PlaylistBundleService(Loop& loop, ICorvaneStorageService& storage, fs::path temporaryFolder, ZipLimits limits,
                                             BundleVision vision)
    : _loop(loop), _storage(storage), _temporaryFolder(std::move(temporaryFolder)), _limits(limits), _vision(std::move(vision)) {}

// A run of white space becomes a single underscore, while each forbidden or control character gets
// its own. "Act 1:  Intro?" turns into "Act_1__Intro_": one underscore for the colon, one for the
// two spaces after it.
std::string PlaylistBundleService::safeFileName(std::string_view name) {
  std::string out;
  bool inSpace = false;
  for (char c : name) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!inSpace) out += '_';
      inSpace = true;
      continue;
    }
    inSpace = false;
    out += std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 ? '_' : c;
  }
  return out;
}

// Tries the exact entry name first, since it is the more certain match, and only then the bare
// file name, where the first hit wins.
std::string PlaylistBundleService::resolveImportedAudioPath(const std::string& cuePath,
                                                            const std::vector<std::pair<std::string, std::string>>& extracted,
                                                            const std::string& mediaFolder) {
  for (const auto& [name, file] : extracted) {
    if (name == cuePath) return file;
  }
  const std::string wanted = fileNameOf(cuePath);
  for (const auto& [name, file] : extracted) {
    if (fileNameOf(file) == wanted) return file;
  }
  // No extracted file fits, so this names where the sound would be, or "missing" if the path
  // yields no usable file name. The caller tests whether it exists and marks the cue.
  std::optional<std::string> part = archive::entryFilePart(cuePath);
  return (fs::path(mediaFolder) / part.value_or("missing")).string();
}

BundleResult PlaylistBundleService::verifyBundle(const fs::path& zipPath) const { return corvane::verifyBundle(zipPath, _limits); }

// The arguments are taken by value because the coroutine outlives the call that started it.
// onProgress is called without a test, so it must not be empty.
Task<BundleResult> PlaylistBundleService::exportBundle(Progress onProgress, std::string playlistId, std::string playlistName,
                                                       std::string playlistsDirectory) {
  const fs::path bundlePath = _temporaryFolder / (safeFileName(playlistName) + ".corvane.zip");
  onProgress(1, 5, "Carregando playlist...");
  std::string failure;
  try {
    const fs::path folder = fs::path(playlistsDirectory) / playlistId;
    std::error_code ec;
    // The id is joined to the directory as one folder name, so anything but a plain name is turned
    // away. This return comes before the bundle path is touched.
    if (!archive::isPlainName(playlistId) ||
        !fs::is_regular_file(folder / "playlist.json", ec)) {
      co_return BundleResult::failure("playlist.json file not found");
    }
    Task<PreparedExport> preparing = runInBackground(_loop, [folder] { return prepareExport(folder); });
    PreparedExport prepared = co_await std::move(preparing);
    onProgress(2, 5, "Packing audio files...");
    onProgress(3, 5, "Preparando dados...");
    std::vector<BackgroundZipEntry> entries = std::move(prepared.media);
    // Counted before other entries are appended. From here on the first audioCount entries are the
    // sounds, in the order of their hashes, and the digest list depends on that.
    const int audioCount = static_cast<int>(entries.size());
    const std::int64_t jsonSize = static_cast<std::int64_t>(prepared.playlistJson.size());
    entries.push_back({"playlist.json", std::nullopt, std::move(prepared.playlistJson), jsonSize});
    onProgress(4, 5, "Incluindo dados do Vision...");
    int visionAudio = 0;
    // A vision failure costs the bundle only that part: it becomes a warning, and the playlist and
    // sounds are still exported.
    try {
      visionAudio = exportVisionData(entries, prepared.warnings);
    } catch (const std::exception& e) {
      prepared.warnings.push_back(std::string("Vision parcialmente exportado: ") + e.what());
      visionAudio = 0;
    }
    onProgress(5, 5, "Finalizando...");
    Json manifest = Json::object();
    manifest["bundle_version"] = 2;
    manifest["app_version"] = "2.0.0";
    manifest["playlist_name"] = playlistName;
    manifest["playlist_id"] = playlistId;
    manifest["exported_at"] = isoLocal(_loop.wallNow());
    manifest["cue_count"] = prepared.cueCount;
    manifest["audio_file_count"] = audioCount;
    manifest["vision_audio_count"] = visionAudio;
    // Every digest has 64 hexadecimal digits: the manifest with placeholders has the final
    // size, and the writer's worker puts the digests in when it reaches the entry.
    std::vector<std::string> mediaPaths;
    Json placeholders = Json::object();
    for (int i = 0; i < audioCount; ++i) {
      mediaPaths.push_back(entries[static_cast<std::size_t>(i)].archivePath);
      placeholders[mediaPaths.back()] = std::string(64, '0');
    }
    manifest["media_sha256"] = placeholders;
    manifest["has_vision_data"] = visionAudio >= 1 || hasVisionData();
    manifest["warnings"] = prepared.warnings;
    manifest["platform"] = "windows";
    const auto manifestSize = static_cast<std::int64_t>(json::dump(manifest, json::Style::Indented).size());
    BackgroundZipEntry manifestEntry{"manifest.json", std::nullopt, std::nullopt, manifestSize};
    // Runs on the writer's worker and blocks there until the hashing is finished. It is mutable
    // because it fills in its own copy of the manifest, replacing the placeholder under each path
    // with the digest at the same index.
    manifestEntry.produceBytes = [manifest, mediaPaths, hashes = prepared.hashes]() mutable {
      const std::vector<std::string> digests = hashes->wait();
      for (std::size_t i = 0; i < mediaPaths.size(); ++i) manifest["media_sha256"][mediaPaths[i]] = digests[i];
      return json::dump(manifest, json::Style::Indented);
    };
    entries.push_back(std::move(manifestEntry));
    BackgroundZipWriter::Progress zipProgress = [onProgress](std::int64_t done, std::int64_t total) {
      // Writing covers the last fifth of the bar: with 250 of 1000 bytes done it shows 4250 of
      // 5000, or 85 percent. A total of zero would give an empty scale, so that case reports the
      // plain step instead.
      if (total <= 0) {
        onProgress(5, 5, "Compactando arquivo...");
      } else {
        onProgress(4 * total + done, 5 * total, "Compactando arquivo...");
      }
    };
    Task<void> writing = BackgroundZipWriter::write(_loop, std::move(entries), bundlePath.string(), std::move(zipProgress),
                                                    ThreadPool::shared(), [hashes = prepared.hashes] { hashes->start(); });
    co_await std::move(writing);
    // Megabytes here are units of 1048576 bytes: a file of 5242880 bytes is shown as "5.0".
    const double mb = static_cast<double>(fs::file_size(bundlePath, ec)) / 1048576.0;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f", mb);
    BundleResult ok;
    ok.success = true;
    ok.msg = "Playlist \"" + playlistName + "\" exported (" + size + " MB)";
    ok.path = bundlePath.string();
    ok.warnings = std::move(prepared.warnings);
    co_return ok;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::error_code ignored;
  // The file may not exist yet at this point, so the error is ignored.
  fs::remove(bundlePath, ignored);
  co_return BundleResult::failure("Export error: " + failure);
}

Task<BundleResult> PlaylistBundleService::importBundle(Progress onProgress, std::string playlistsDirectory, std::string zipPath,
                                                       ByteProgress onBytes) {
  // Read before anything changes, so that a failed import can put it back.
  const std::string previousActive = _storage.activePlaylistId();
  std::optional<fs::path> createdFolder;
  std::string failure;
  onProgress(1, 6, "Descompactando...");
  try {
    // Copied so that the pool's closure holds its own limits and does not reach into the service.
    const ZipLimits limits = _limits;
    Task<OpenedBundle> opening = runInBackground(_loop, [zipPath, limits] { return openBundle(zipPath, limits); });
    OpenedBundle bundle = co_await std::move(opening);
    // Nothing has been created yet, so this return has nothing to undo.
    if (bundle.reader->entries().empty()) co_return BundleResult::failure("ZIP file empty or corrupted.");
    onProgress(2, 6, "Verificando...");
    std::vector<std::string> warnings;
    const std::tm today = localTime(_loop.wallNow());
    // The default name, used unless the manifest or the playlist's file name supplies one. The
    // month counts from 0, hence the 1: on 5 March it reads "Importada 5/3".
    std::string name = "Importada " + std::to_string(today.tm_mday) + "/" + std::to_string(today.tm_mon + 1);
    std::map<std::string, std::string> expected;
    bool manifestRead = false;
    if (bundle.manifestText) {
      // Text that is not valid UTF-8 is treated like text that does not parse: a warning, and the
      // import goes on with the defaults.
      std::optional<Json> manifest = utf8::isValid(*bundle.manifestText) ? json::parse(*bundle.manifestText) : std::nullopt;
      if (manifest && manifest->is_object()) {
        manifestRead = true;
        auto named = manifest->find("playlist_name");
        if (named != manifest->end() && named->is_string()) {
          name = named->get<std::string>();
        } else if (named != manifest->end() && !named->is_null()) {
          warnings.push_back("Manifesto corrompido, usando valores padrão.");
        }
        auto sha = manifest->find("media_sha256");
        if (sha != manifest->end()) {
          // Unlike a bad name, a digest table of the wrong shape ends the import, as the sounds
          // could not be checked against it.
          if (!sha->is_object()) throw std::runtime_error("media_sha256 is not an object");
          for (auto it = sha->begin(); it != sha->end(); ++it) {
            if (!it.value().is_string()) throw std::runtime_error("media_sha256 holds a value that is not a text");
            expected[it.key()] = it.value().get<std::string>();
          }
        }
      } else {
        warnings.push_back("Manifesto corrompido, usando valores padrão.");
      }
    }
    if (bundle.playlistEntry.empty()) co_return BundleResult::failure("No playlist file found in the ZIP.");
    // Only for a playlist under another name and without a readable manifest: "Gala.json" gives
    // the name "Gala".
    if (bundle.playlistEntry != "playlist.json" && !manifestRead) name = fs::path(bundle.playlistEntry).stem().string();
    onProgress(3, 6, "Criando playlist...");
    std::string newId = "pl_" + std::to_string(_loop.wallNow());
    std::error_code ec;
    // If the folder exists, a number from 2 upwards is added, as in "pl_1700000000123_2". The
    // clock is read again on each try, so the time part may move on too.
    for (int n = 2; fs::exists(fs::path(playlistsDirectory) / newId, ec); ++n) newId = "pl_" + std::to_string(_loop.wallNow()) + "_" + std::to_string(n);
    const fs::path folder = fs::path(playlistsDirectory) / newId;
    const fs::path mediaFolder = folder / "media";
    fs::create_directories(mediaFolder);
    // From here on a failure removes the whole folder.
    createdFolder = folder;
    onProgress(4, 6, "Restaurando áudios...");
    std::shared_ptr<ZipArchiveReader> reader = bundle.reader;
    BytesReport report;
    if (onBytes) {
      Loop* loop = &_loop;
      // Called on the pool thread, so the figures are copied and posted to the loop, where onBytes
      // runs. Without onBytes the function stays empty and extractMedia reports nothing.
      report = [loop, onBytes](std::int64_t done, std::int64_t total, int entries, int entriesTotal) {
        loop->postFromAnyThread([onBytes, done, total, entries, entriesTotal] { onBytes(done, total, entries, entriesTotal); });
      };
    }
    Task<ExtractedMedia> extracting = runInBackground(
        _loop, [reader, mediaFolder, expected, report] { return extractMedia(*reader, mediaFolder, expected, report); });
    ExtractedMedia media = co_await std::move(extracting);
    int corrections = 0;
    // A failed digest is counted as a correction, although the file is kept as extracted.
    for (const std::string& file : media.mismatched) {
      warnings.push_back("Integridade falhou: " + file);
      ++corrections;
    }
    onProgress(5, 6, "Configurando playlist...");
    if (!utf8::isValid(bundle.playlistText)) throw std::runtime_error("playlist file is not UTF-8");
    std::string error;
    std::optional<Json> root = json::parse(bundle.playlistText, &error);
    if (!root) throw std::runtime_error(error);
    std::optional<Json> elements = cueArray(*root);
    if (!elements) {
      warnings.push_back("Formato JSON inesperado, tentando recuperar.");
      elements = Json::array();
    }
    std::vector<SimpleCue> cues;
    for (Json element : *elements) {
      if (!element.is_object()) throw std::runtime_error("a cue is not an object");
      if (element.contains("type") && element["type"] == "play") continue;
      const bool audio = element.contains("type") && element["type"] == "audio";
      const std::string path = element.contains("path") && element["path"].is_string() ? element["path"].get<std::string>() : "";
      if (audio && !path.empty()) {
        const std::string resolved = resolveImportedAudioPath(path, media.files, mediaFolder.string());
        element["path"] = resolved;
        // Decided anew from the disk, whatever the bundle said. Cues that are not audio, or have
        // no path, are always set to false.
        element["has_error"] = !fs::is_regular_file(resolved, ec);
        if (element["has_error"] == true) {
          warnings.push_back("Áudio não localizado: " + fileNameOf(path));
          ++corrections;
        }
      } else {
        element["has_error"] = false;
      }
      if (element.contains("volume") && element["volume"].is_number()) {
        const double v = element["volume"].get<double>();
        // Values outside 0 to 1 are moved to the nearer end: 1.4 becomes 1.0 and counts as one
        // correction. A volume within the range is left alone.
        if (v < 0 || v > 1) {
          element["volume"] = v < 0 ? 0.0 : 1.0;
          ++corrections;
        }
      }
      for (const char* key : {"fade_in", "fade_out"}) {
        // A fade cannot be shorter than nothing, so -2 becomes 0.0 and is counted; there is no
        // upper bound here.
        if (element.contains(key) && element[key].is_number() && element[key].get<double>() < 0) {
          element[key] = 0.0;
          ++corrections;
        }
      }
      auto parsed = SimpleCue::fromJson(element);
      if (!parsed) throw std::runtime_error(parsed.failure().message);
      SimpleCue cue = parsed.value();
      SimpleCue normal = normalizeAutomation(cue);
      // The comparison covers the whole cue, so however much normalising changed, it adds one
      // correction.
      if (!(normal == cue)) ++corrections;
      cues.push_back(normal);
    }
    // Has to come before the save, which takes no id and writes to the playlist that is active.
    _storage.setActivePlaylistId(newId);
    Task<void> saving = _storage.saveActivePlaylist(std::move(cues));
    co_await std::move(saving);
    onProgress(6, 6, "Restaurando Vision...");
    // Caught separately because the playlist is already saved: reaching the outer handler would
    // delete it along with its folder over a vision problem.
    try {
      Task<VisionRestore> restoring = restoreVisionData(reader);
      VisionRestore vision = co_await std::move(restoring);
      corrections += vision.corrections;
      warnings.insert(warnings.end(), vision.warnings.begin(), vision.warnings.end());
    } catch (const std::exception& e) {
      warnings.push_back(std::string("Dados Vision parcialmente restaurados: ") + e.what());
    }
    BundleResult ok;
    ok.success = true;
    // On import the message is the playlist's name and the path is its new id, not a location on
    // disk.
    ok.msg = name;
    ok.path = newId;
    ok.corrections = corrections;
    ok.warnings = std::move(warnings);
    co_return ok;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Nothing of a failed import stays: its folder goes and the previous playlist is active again.
  if (createdFolder) {
    std::error_code ignored;
    fs::remove_all(*createdFolder, ignored);
  }
  // Also reached when the failure came before the switch to the new playlist.
  _storage.setActivePlaylistId(previousActive);
  co_return BundleResult::failure("Import error: " + failure);
}

}  // namespace corvane
