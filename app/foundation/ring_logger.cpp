/*
 * Keeps recent log calls in a fixed-size ring in memory and hands each call on to the event log.
 * The short overloads all end in log(), which stores the entry first and forwards it second, each
 * in its own try block, so an exception in one does not stop the other. entries() puts the ring
 * back in order of arrival.
 */
#include "app/foundation/ring_logger.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/foundation/event_logger.h"

namespace corvane {

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::info:
      return "info";
    case LogLevel::warn:
      return "warn";
    case LogLevel::error:
      return "error";
  }
  return "error";
}

std::string toString(LogLevel level) {
  return "LogLevel." + std::string(levelName(level));
}

CorvaneRingLogger::CorvaneRingLogger(EventLogger* eventLog) : _eventLog(eventLog) {}

void CorvaneRingLogger::log(LogLevel level, std::string_view tag, std::string_view message, const Json* data) {
  try {
    LogEntry entry;
    entry.wallMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    entry.level = level;
    entry.tag = std::string(tag);
    entry.message = std::string(message);
    // The entry owns its copy, so the caller's object may change or go after the call.
    if (data) entry.data = std::make_shared<const Json>(*data);
    if (_entries.size() < kCapacity) {
      _entries.push_back(std::move(entry));
    } else {
      // The vector is full and _next marks the oldest entry: call 2001 overwrites slot 0 and moves
      // _next to 1.
      _entries[_next] = std::move(entry);
      _next = (_next + 1) % kCapacity;
    }
  } catch (...) {
    // A ring entry that cannot be made is skipped; the forward below still runs.
  }
  try {
    EventLogger& sink = _eventLog ? *_eventLog : EventLogger::instance();
    switch (level) {
      case LogLevel::error:
        sink.log(LoggerLevel::error, tag, message, data);
        break;
      case LogLevel::warn:
        sink.log(LoggerLevel::warning, tag, message, data);
        break;
      case LogLevel::info:
        sink.log(LoggerLevel::info, tag, message, data);
        break;
    }
  } catch (...) {
    // Forwarding never fails the caller.
  }
}

void CorvaneRingLogger::info(std::string_view tag, std::string_view message) {
  log(LogLevel::info, tag, message, nullptr);
}
void CorvaneRingLogger::info(std::string_view tag, std::string_view message, const Json& data) {
  log(LogLevel::info, tag, message, &data);
}
void CorvaneRingLogger::warn(std::string_view tag, std::string_view message) {
  log(LogLevel::warn, tag, message, nullptr);
}
void CorvaneRingLogger::error(std::string_view tag, std::string_view message) {
  log(LogLevel::error, tag, message, nullptr);
}
void CorvaneRingLogger::error(std::string_view tag, std::string_view message, const Json& data) {
  log(LogLevel::error, tag, message, &data);
}

std::vector<LogEntry> CorvaneRingLogger::entries() const {
  std::vector<LogEntry> out;
  out.reserve(_entries.size());
  // _next is 0 until the ring is full, so one formula serves both cases; with _next at 1 it reads
  // slots 1 to 1999, then 0. An empty ring never enters the loop, so there is no modulo by zero.
  for (std::size_t i = 0; i < _entries.size(); ++i) out.push_back(_entries[(_next + i) % _entries.size()]);
  return out;
}

}  // namespace corvane
