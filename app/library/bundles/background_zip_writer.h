#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/library/bundles/zip_file_writer.h"
#include "base/background.h"
#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// One entry of a zip to write: a file on disk (streamed), bytes held in memory, or bytes made
// by the worker only when it reaches the entry (`produceBytes`, for contents that depend on
// work running while the entries before it are written; a throw fails the write with its
// text). A file wins over bytes, bytes over a producer. `size` is only the caller's figure
// for the progress total.
struct BackgroundZipEntry {
  std::string archivePath;
  std::optional<std::string> filePath;
  std::optional<std::string> bytes;
  std::int64_t size = 0;
  // Called on the worker's thread, at most once; whatever it reaches it shares with no one
  // but its own helpers.
  std::function<std::string()> produceBytes = {};
  // For a stored file: its CRC-32 from a read the caller makes anyway (ZipFileWriter::addFile).
  ZipFileSumSource fileSum = {};
};

// What the writer's worker is given: everything copied, nothing shared with the caller.
struct ZipWriteRequest {
  std::string zipPath;
  std::vector<BackgroundZipEntry> entries;
  // Called on the worker before the first entry (work that reads the same files starts
  // there, behind the writer rather than ahead of it in the pool's queue).
  std::function<void()> onStart = {};
};

// The worker's replies: progress once per entry (the running total of real bytes added),
// then exactly one of done or error.
struct ZipWriterReply {
  enum class Type { progress, done, error };
  Type type = Type::progress;
  std::int64_t completed = 0;
  std::string error;
};

// Writes one zip in a worker so reading and compressing never block the loop. Entries go in
// the caller's order; sounds (mp3, wav, m4a, aac, ogg, opus, flac, aif, aiff, wma) are stored
// since they do not compress, everything else is deflated at the library's default level. A
// file entry keeps its file's modification time; an existing file at the path is replaced.
// An empty list writes the 22-byte empty archive. A name that not every reader would take as
// it is (archive::unwritableEntryName) fails the write. A failed write leaves no file at the
// path.
class BackgroundZipWriter {
 public:
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  // Completes when the zip is written; fails with std::runtime_error carrying the worker's
  // text otherwise. onProgress runs on the loop's thread, once per entry, with total the sum
  // of the entries' sizes.
  // onStart: as ZipWriteRequest::onStart.
  static Task<void> write(Loop& loop, std::vector<BackgroundZipEntry> entries, std::string zipPath,
                          Progress onProgress = {}, ThreadPool& pool = ThreadPool::shared(),
                          std::function<void()> onStart = {});

  // The worker's entry point: writes the zip and answers only through `send`, always ending
  // with one done or error reply, whatever fails.
  static void writeZip(const ZipWriteRequest& request, const std::function<void(const ZipWriterReply&)>& send);

  // Whether an entry of that name is stored rather than deflated.
  static bool storedUncompressed(const std::string& archivePath);
};

}  // namespace corvane
