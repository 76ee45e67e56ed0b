#include "app/foundation/event_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/background.h"
#include "app/foundation/documents_folder.h"
#include "app/foundation/log_redaction.h"
#include "base/loop.h"
#include "base/main_loop.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr Millis kBatchDelayMs = 350;

std::int64_t systemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Local time, ISO 8601 without a zone; the microseconds only when they are not zero.
std::string localTimestamp(std::int64_t micros) {
  std::int64_t seconds = micros / 1'000'000;
  std::int64_t rest = micros % 1'000'000;
  if (rest < 0) {
    rest += 1'000'000;
    --seconds;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(rest / 1000));
  if (rest % 1000 != 0 && n > 0) {
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%03d", static_cast<int>(rest % 1000));
  }
  return text;
}

bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string_view levelName(LoggerLevel level) {
  switch (level) {
    case LoggerLevel::debug:
      return "debug";
    case LoggerLevel::info:
      return "info";
    case LoggerLevel::warning:
      return "warning";
    case LoggerLevel::error:
      return "error";
  }
  return "error";
}

std::string toString(LoggerLevel level) {
  return "LoggerLevel." + std::string(levelName(level));
}

// The file side of the log, shared with the background writer so that a write in flight
// never outlives what it uses. Two locks: `queueMutex` guards the queued lines and the
// writer flag (taken briefly by the loop thread on every call), `fileMutex` guards the
// file state and is held across a whole batch, so batches reach the file in the order they
// were taken from the queue.
class LogSink {
 public:
  explicit LogSink(const EventLogger::Options& options)
      : _documentsFolder(options.documentsFolder ? options.documentsFolder : [] { return documentsFolder(); }),
        _maxBytes(options.maxBytes),
        _keptFiles(options.keptFiles),
        _beforeBatch(options.beforeBatch) {}

  void push(std::string line) {
    std::lock_guard lock(_queueMutex);
    _queue.push_back(std::move(line));
  }

  // Starts the writer unless one is scheduled or running; that one takes these lines too.
  static void startWriter(const std::shared_ptr<LogSink>& sink) {
    {
      std::lock_guard lock(sink->_queueMutex);
      if (sink->_writerScheduled) return;
      sink->_writerScheduled = true;
    }
    runJob(sink, [sink] { sink->writerLoop(); });
  }

  static void startInitialisation(const std::shared_ptr<LogSink>& sink) {
    runJob(sink, [sink] {
      std::lock_guard file(sink->_fileMutex);
      sink->ensureInitialised();
    });
  }

  // Writes whatever is queued now on the calling thread.
  void drainOnce(bool force) {
    std::lock_guard file(_fileMutex);
    std::vector<std::string> lines = takeQueue();
    if (lines.empty()) {
      if (force) ensureInitialised();
      return;
    }
    writeBatch(lines);
  }

  bool busy() const {
    std::lock_guard lock(_jobsMutex);
    return _jobs > 0;
  }

  // Background jobs never wait for the loop, so waiting for them here cannot deadlock.
  void waitUntilIdle() {
    std::unique_lock lock(_jobsMutex);
    _jobsIdle.wait(lock, [this] { return _jobs == 0; });
  }

  std::string logFile() const {
    std::lock_guard file(_fileMutex);
    return _file;
  }

 private:
  static void runJob(const std::shared_ptr<LogSink>& sink, std::function<void()> job) {
    {
      std::lock_guard lock(sink->_jobsMutex);
      ++sink->_jobs;
    }
    ThreadPool::shared().submit([sink, job = std::move(job)] {
      job();
      std::lock_guard lock(sink->_jobsMutex);
      if (--sink->_jobs == 0) sink->_jobsIdle.notify_all();
    });
  }

  std::vector<std::string> takeQueue() {
    std::lock_guard lock(_queueMutex);
    std::vector<std::string> lines;
    lines.swap(_queue);
    return lines;
  }

  // Runs until the queue is empty: a request that came while this writer ran returned at
  // once, so this writer owes it its lines.
  void writerLoop() {
    for (;;) {
      std::lock_guard file(_fileMutex);
      std::vector<std::string> lines;
      {
        std::lock_guard lock(_queueMutex);
        if (_queue.empty()) {
          _writerScheduled = false;
          return;
        }
        lines.swap(_queue);
      }
      writeBatch(lines);
    }
  }

  // fileMutex held. Any failure is swallowed and forgets the known paths, so the next
  // batch looks for the folder again.
  bool ensureInitialised() {
    if (!_file.empty()) return true;
    try {
      std::string documents = _documentsFolder();
      if (documents.empty()) return false;
      fs::path folder = fs::path(documents) / "logs";
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) return false;
      fs::path file = folder / "corvane.log";
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd < 0) return false;
      ::close(fd);
      _folder = folder.string();
      _file = file.string();
      return true;
    } catch (...) {
      return false;
    }
  }

  // fileMutex held.
  void writeBatch(const std::vector<std::string>& lines) {
    if (_beforeBatch) _beforeBatch();
    std::string text;
    for (const std::string& line : lines) {
      text += line;
      text += '\n';
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!ensureInitialised()) return;
      int fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd < 0) {
        // The folder went away while the application ran: look for it once more.
        _file.clear();
        _folder.clear();
        continue;
      }
      bool ok = writeAll(fd, text);
      struct stat st {};
      bool sized = ok && ::fstat(fd, &st) == 0;
      ::close(fd);
      if (sized && static_cast<std::uint64_t>(st.st_size) >= _maxBytes) rotate();
      return;
    }
  }

  // fileMutex held.
  void rotate() {
    if (_folder.empty()) return;
    std::error_code ec;
    auto numbered = [&](int n) { return _file + "." + std::to_string(n); };
    fs::remove(numbered(_keptFiles), ec);
    for (int n = _keptFiles - 1; n >= 1; --n) {
      if (fs::exists(numbered(n), ec)) fs::rename(numbered(n), numbered(n + 1), ec);
    }
    if (fs::exists(_file, ec)) fs::rename(_file, numbered(1), ec);
    fs::create_directories(_folder, ec);
    int fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
  }

  const std::function<std::string()> _documentsFolder;
  const std::uint64_t _maxBytes;
  const int _keptFiles;
  const std::function<void()> _beforeBatch;

  std::mutex _queueMutex;
  std::vector<std::string> _queue;
  bool _writerScheduled = false;

  mutable std::mutex _fileMutex;
  std::string _folder;
  std::string _file;

  mutable std::mutex _jobsMutex;
  std::condition_variable _jobsIdle;
  int _jobs = 0;
};

// Loop thread only.
class EventLogger::Impl {
 public:
  explicit Impl(Options options)
      : _loop(options.loop),
        _wallMicros(options.wallMicros ? options.wallMicros : systemMicros),
        _sink(std::make_shared<LogSink>(options)) {
    LogSink::startInitialisation(_sink);
  }

  ~Impl() {
    // Only an instance with its own loop can have a timer pointing at it; the shared
    // instance lives for the whole process.
    if (_loop && _timerArmed) _timer.cancel();
    _sink->drainOnce(false);
    _sink->waitUntilIdle();
  }

  void log(LoggerLevel level, std::string_view tag, std::string_view message, const Json* ctx) {
    if (level == LoggerLevel::debug || level == LoggerLevel::info) return;
    Json line = Json::object();
    line["ts"] = localTimestamp(_wallMicros());
    line["level"] = std::string(levelName(level));
    line["tag"] = std::string(tag);
    line["message"] = log_redaction::redact(message);
    if (ctx) line["ctx"] = log_redaction::sanitize(*ctx);
    _sink->push(json::dump(line));
    armTimer();
    LogSink::startWriter(_sink);
  }

  Task<void> flush(bool force) {
    Loop* loop = currentLoop();
    if (!loop) {
      _sink->drainOnce(force);
      co_return;
    }
    std::shared_ptr<LogSink> sink = _sink;
    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    auto job = [sink, force] { sink->drainOnce(force); };
    Task<void> write = runInBackground(*loop, std::move(job));
    co_await std::move(write);
  }

  void flushNow() { _sink->drainOnce(false); }
  bool isFlushing() const { return _sink->busy(); }
  std::string logFilePath() const { return _sink->logFile(); }

 private:
  Loop* currentLoop() const {
    if (_loop) return _loop;
    return hasMainLoop() ? &mainLoop() : nullptr;
  }

  void armTimer() {
    Loop* loop = currentLoop();
    if (!loop) return;
    // A timer armed on another loop (tests swap the main loop) is not ours to touch.
    if (_timerArmed && _timerLoop == loop) return;
    _timerArmed = true;
    _timerLoop = loop;
    _timer = loop->after(kBatchDelayMs, [this] {
      _timerArmed = false;
      _timer = {};
      LogSink::startWriter(_sink);
    });
  }

  Loop* const _loop;
  const std::function<std::int64_t()> _wallMicros;
  std::shared_ptr<LogSink> _sink;
  Timer _timer;
  Loop* _timerLoop = nullptr;
  bool _timerArmed = false;
};

EventLogger& EventLogger::instance() {
  // Never destroyed: code may still log while static objects go away at exit. Whatever is
  // still queued when the process exits normally is written then, even if start-up never
  // got to call flushNow().
  static EventLogger* shared = [] {
    auto* log = new EventLogger();
    std::atexit([] { EventLogger::instance().flushNow(); });
    return log;
  }();
  return *shared;
}

EventLogger::EventLogger() : EventLogger(Options{}) {}
EventLogger::EventLogger(Options options) : _impl(std::make_unique<Impl>(std::move(options))) {}
EventLogger::~EventLogger() = default;

void EventLogger::error(std::string_view tag, std::string_view message) {
  log(LoggerLevel::error, tag, message, nullptr);
}
void EventLogger::error(std::string_view tag, std::string_view message, const Json& ctx) {
  log(LoggerLevel::error, tag, message, &ctx);
}
void EventLogger::warning(std::string_view tag, std::string_view message) {
  log(LoggerLevel::warning, tag, message, nullptr);
}
void EventLogger::warning(std::string_view tag, std::string_view message, const Json& ctx) {
  log(LoggerLevel::warning, tag, message, &ctx);
}
void EventLogger::info(std::string_view tag, std::string_view message) {
  log(LoggerLevel::info, tag, message, nullptr);
}
void EventLogger::info(std::string_view tag, std::string_view message, const Json& ctx) {
  log(LoggerLevel::info, tag, message, &ctx);
}

void EventLogger::log(LoggerLevel level, std::string_view tag, std::string_view message, const Json* ctx) {
  try {
    _impl->log(level, tag, message, ctx);
  } catch (...) {
    // Logging never fails its caller; a line that cannot be built is dropped.
  }
}

Task<void> EventLogger::flush(bool force) {
  return _impl->flush(force);
}
void EventLogger::flushNow() {
  _impl->flushNow();
}
bool EventLogger::isFlushing() const {
  return _impl->isFlushing();
}
std::string EventLogger::logFilePath() const {
  return _impl->logFilePath();
}

}  // namespace corvane
