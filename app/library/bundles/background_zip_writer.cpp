/*
 * Builds a zip on a pool thread and answers to a coroutine waiting on the loop. write gathers the
 * request and a shared state, then suspends in WriteAwaiter, which submits writeZip to the pool.
 * Each reply is posted back to the loop, where it either feeds the progress callback or ends the
 * wait. Exceptions never leave writeZip's archive step: they become the text of one error reply,
 * which await_resume throws again as a runtime_error in the waiting coroutine.
 */
#include "app/library/bundles/background_zip_writer.h"

#include <algorithm>
#include <cctype>
#include <coroutine>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/library/bundles/archive_entry_name.h"
#include "app/library/bundles/zip_file_writer.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

// The writer is handed back through a reference so that writeZip can still abandon it when
// something in here throws.
void writeArchive(const ZipWriteRequest& request, const std::function<void(const ZipWriterReply&)>& send,
                  std::unique_ptr<ZipFileWriter>& writer) {
  writer = std::make_unique<ZipFileWriter>(request.zipPath);
  if (request.onStart) request.onStart();
  std::int64_t completed = 0;
  for (const BackgroundZipEntry& entry : request.entries) {
    if (std::optional<std::string> reason = archive::unwritableEntryName(entry.archivePath)) {
      throw std::runtime_error("refused entry name \"" + entry.archivePath + "\": " + *reason);
    }
    const bool store = BackgroundZipWriter::storedUncompressed(entry.archivePath);
    std::uint64_t length = 0;
    if (entry.filePath) {
      std::error_code ec;
      if (!fs::is_regular_file(*entry.filePath, ec)) throw std::runtime_error("file not found: " + *entry.filePath);
      length = writer->addFile(entry.archivePath, *entry.filePath, store, entry.fileSum);
    } else if (entry.bytes) {
      length = writer->addBytes(entry.archivePath, *entry.bytes, store);
    } else if (entry.produceBytes) {
      const std::string made = entry.produceBytes();
      length = writer->addBytes(entry.archivePath, made, store);
    } else {
      throw std::runtime_error("entry without contents: " + entry.archivePath);
    }
    // Counts the lengths the writer returned, not entry.size, so the last figure can differ from
    // the caller's total if a file changed after it was measured.
    completed += static_cast<std::int64_t>(length);
    ZipWriterReply reply;
    reply.completed = completed;
    send(reply);
  }
  writer->finish();
}

}  // namespace

bool BackgroundZipWriter::storedUncompressed(const std::string& archivePath) {
  static const char* kSounds[] = {".mp3", ".wav", ".m4a", ".aac", ".ogg", ".opus", ".flac", ".aif", ".aiff", ".wma"};
  std::string ext = fs::path(archivePath).extension().string();
  // Lower-casing makes "media/Door.WAV" match ".wav" and be stored.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kSounds), std::end(kSounds), ext) != std::end(kSounds);
}

void BackgroundZipWriter::writeZip(const ZipWriteRequest& request,
                                   const std::function<void(const ZipWriterReply&)>& send) {
  std::unique_ptr<ZipFileWriter> writer;
  std::string failure;
  try {
    writeArchive(request, send, writer);
  } catch (const std::exception& e) {
    failure = e.what();
    // An empty text means success below, so an exception without a message must be given one.
    if (failure.empty()) failure = "zip write failed";
  } catch (...) {
    failure = "zip write failed";
  }
  if (failure.empty()) {
    ZipWriterReply done;
    done.type = ZipWriterReply::Type::done;
    send(done);
    return;
  }
  // The writer is still null when its own constructor threw.
  if (writer) writer->abandon();
  std::error_code ignored;
  fs::remove(request.zipPath, ignored);
  ZipWriterReply error;
  error.type = ZipWriterReply::Type::error;
  error.error = failure;
  send(error);
}

namespace {

// Lives on the loop's thread; the worker reaches it only through posted closures.
struct WriteState {
  BackgroundZipWriter::Progress onProgress;
  std::int64_t total = 0;
  std::vector<std::string> errors;
  bool finished = false;
  // The suspended coroutine, or null when nobody waits for the result.
  std::coroutine_handle<> waiting;
};

class WriteAwaiter {
 public:
  WriteAwaiter(Loop& loop, ThreadPool& pool, ZipWriteRequest request, std::shared_ptr<WriteState> state)
      : _loop(loop), _pool(pool), _request(std::move(request)), _state(std::move(state)) {}
  WriteAwaiter(const WriteAwaiter&) = delete;
  ~WriteAwaiter() {
    // A waiting frame destroyed first: later replies are dropped.
    _state->waiting = {};
    _state->onProgress = {};
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    // Set before the job is submitted, so that even the fastest reply finds a handle to resume.
    // The request is moved into the job, so an awaiter serves one wait.
    _state->waiting = h;
    Loop* loop = &_loop;
    auto send = [loop, state = _state](const ZipWriterReply& reply) {
      loop->postFromAnyThread([state, reply] {
        if (state->finished) return;
        switch (reply.type) {
          case ZipWriterReply::Type::progress:
            if (state->onProgress) state->onProgress(reply.completed, state->total);
            return;
          case ZipWriterReply::Type::error:
            state->errors.push_back(reply.error);
            // An error ends the wait just as done does; only the stored text tells await_resume
            // the difference.
            [[fallthrough]];
          case ZipWriterReply::Type::done:
            state->finished = true;
            // The handle is cleared before resuming, because the resumed coroutine may run to its
            // end and destroy the awaiter. The state survives that through the closure's own
            // pointer.
            if (auto w = std::exchange(state->waiting, {})) w.resume();
            return;
        }
      });
    };
    _pool.submit([request = std::move(_request), send = std::move(send)]() { BackgroundZipWriter::writeZip(request, send); });
  }
  void await_resume() {
    if (!_state->errors.empty()) throw std::runtime_error(_state->errors.front());
  }

 private:
  Loop& _loop;
  ThreadPool& _pool;
  ZipWriteRequest _request;
  std::shared_ptr<WriteState> _state;
};

}  // namespace

Task<void> BackgroundZipWriter::write(Loop& loop, std::vector<BackgroundZipEntry> entries, std::string zipPath,
                                      Progress onProgress, ThreadPool& pool, std::function<void()> onStart) {
  auto state = std::make_shared<WriteState>();
  state->onProgress = std::move(onProgress);
  // Summed before the entries are moved into the request.
  for (const BackgroundZipEntry& entry : entries) state->total += entry.size;
  ZipWriteRequest request{std::move(zipPath), std::move(entries), std::move(onStart)};
  WriteAwaiter awaiter(loop, pool, std::move(request), state);
  co_await awaiter;
}

}  // namespace corvane
