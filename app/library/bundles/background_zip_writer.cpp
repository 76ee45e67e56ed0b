#include "app/library/bundles/background_zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <coroutine>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/library/bundles/archive_entry_name.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

std::string zipErrorText(zip_t* za) {
  const char* text = za ? zip_strerror(za) : nullptr;
  return text ? text : "zip error";
}

void writeEmptyArchive(const std::string& path) {
  // The end-of-central-directory record alone: signature and eighteen zero bytes.
  static const char record[22] = {0x50, 0x4B, 0x05, 0x06};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(record, sizeof record);
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct ProgressState {
  const std::vector<std::int64_t>* lengths;
  const std::function<void(const ZipWriterReply&)>* send;
  std::size_t reported = 0;
  std::int64_t completed = 0;

  void reportUpTo(std::size_t done) {
    while (reported < done && reported < lengths->size()) {
      completed += (*lengths)[reported++];
      ZipWriterReply reply;
      reply.completed = completed;
      (*send)(reply);
    }
  }
};

extern "C" void onZipProgress(zip_t*, double fraction, void* ud) {
  auto* state = static_cast<ProgressState*>(ud);
  const double n = static_cast<double>(state->lengths->size());
  // libzip gives every entry an equal share of the fraction; an entry is done when its share
  // is reached.
  const auto done = static_cast<std::size_t>(std::clamp(fraction * n + 1e-9, 0.0, n));
  state->reportUpTo(done);
}

void writeArchive(const ZipWriteRequest& request, const std::function<void(const ZipWriterReply&)>& send,
                  zip_t*& za) {
  if (request.entries.empty()) {
    writeEmptyArchive(request.zipPath);
    return;
  }
  int code = 0;
  za = zip_open(request.zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = "cannot create " + request.zipPath + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(text);
  }
  std::vector<std::int64_t> lengths;
  for (const BackgroundZipEntry& entry : request.entries) {
    std::string reason;
    if (!archive::safeEntryName(entry.archivePath, &reason)) {
      throw std::runtime_error("refused entry name \"" + entry.archivePath + "\": " + reason);
    }
    zip_source_t* source = nullptr;
    std::int64_t length = 0;
    if (entry.filePath) {
      std::error_code ec;
      if (!fs::is_regular_file(*entry.filePath, ec)) throw std::runtime_error("file not found: " + *entry.filePath);
      const auto size = fs::file_size(*entry.filePath, ec);
      if (ec) throw std::runtime_error("cannot measure " + *entry.filePath + ": " + ec.message());
      length = static_cast<std::int64_t>(size);
      source = zip_source_file(za, entry.filePath->c_str(), 0, 0);
    } else if (entry.bytes) {
      length = static_cast<std::int64_t>(entry.bytes->size());
      source = zip_source_buffer(za, entry.bytes->data(), entry.bytes->size(), 0);
    } else {
      throw std::runtime_error("entry without contents: " + entry.archivePath);
    }
    if (!source) throw std::runtime_error(zipErrorText(za));
    const zip_int64_t index = zip_file_add(za, entry.archivePath.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      throw std::runtime_error(entry.archivePath + ": " + zipErrorText(za));
    }
    const zip_int32_t method = BackgroundZipWriter::storedUncompressed(entry.archivePath) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method, 0) != 0) {
      throw std::runtime_error(zipErrorText(za));
    }
    lengths.push_back(length);
  }
  ProgressState progress{&lengths, &send};
  const double precision = std::min(0.01, 0.25 / static_cast<double>(lengths.size()));
  zip_register_progress_callback_with_state(za, precision, onZipProgress, nullptr, &progress);
  if (zip_close(za) != 0) throw std::runtime_error(zipErrorText(za));
  za = nullptr;
  progress.reportUpTo(lengths.size());
}

}  // namespace

bool BackgroundZipWriter::storedUncompressed(const std::string& archivePath) {
  static const char* kSounds[] = {".mp3", ".wav", ".m4a", ".aac", ".ogg", ".opus", ".flac", ".aif", ".aiff", ".wma"};
  std::string ext = fs::path(archivePath).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kSounds), std::end(kSounds), ext) != std::end(kSounds);
}

void BackgroundZipWriter::writeZip(const ZipWriteRequest& request,
                                   const std::function<void(const ZipWriterReply&)>& send) {
  zip_t* za = nullptr;
  std::string failure;
  try {
    writeArchive(request, send, za);
  } catch (const std::exception& e) {
    failure = e.what();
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
  if (za) zip_discard(za);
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
            [[fallthrough]];
          case ZipWriterReply::Type::done:
            state->finished = true;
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
                                      Progress onProgress, ThreadPool& pool) {
  auto state = std::make_shared<WriteState>();
  state->onProgress = std::move(onProgress);
  for (const BackgroundZipEntry& entry : entries) state->total += entry.size;
  ZipWriteRequest request{std::move(zipPath), std::move(entries)};
  WriteAwaiter awaiter(loop, pool, std::move(request), state);
  co_await awaiter;
}

}  // namespace corvane
