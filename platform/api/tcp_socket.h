#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

struct TcpReadResult {
  enum class Kind {
    data,         // `bytes` holds the next chunk
    endOfStream,  // the peer closed, or the connection was closed here
    timedOut,     // nothing arrived in time; the connection stays usable
    error,        // reset, unreachable, ...
  };
  Kind kind = Kind::endOfStream;
  std::vector<std::uint8_t> bytes;
  std::string error;  // why, for logs, with error
};

// One TCP client connection. Loop thread only; tasks resume on the loop. Closing it ends a
// waiting read with endOfStream and a waiting write with false.
class TcpConnection {
 public:
  virtual ~TcpConnection() = default;
  // The next chunk of what the peer sent, waiting at most `timeout`.
  virtual Task<TcpReadResult> read(Millis timeout) = 0;
  // Writes all of `bytes`, waiting at most `timeout` for them to leave; false when they
  // could not.
  virtual Task<bool> write(std::vector<std::uint8_t> bytes, Millis timeout) = 0;
  virtual void close() = 0;
};

struct TcpConnectResult {
  std::unique_ptr<TcpConnection> connection;  // null on failure
  bool timedOut = false;
  std::string error;
};

// Opens TCP client connections to an address literal (no name resolution).
class TcpConnector {
 public:
  virtual ~TcpConnector() = default;
  virtual Task<TcpConnectResult> connect(std::string host, std::uint16_t port, Millis timeout) = 0;
};

}  // namespace corvane
