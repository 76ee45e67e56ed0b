#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/devices/device_async.h"
#include "base/loop.h"
#include "base/task.h"
#include "platform/api/tcp_socket.h"

namespace corvane {

// A DP map or a lamp status: an object with decimal DP numbers as keys.
using DataPoints = nlohmann::ordered_json;

// One Tuya lamp over its local protocol 3.5: one TCP connection, a session key negotiated
// from the local key, AES-GCM frames, DP writes confirmed by status polling. Operations run
// one at a time, each within 4 s; a failed one drops the connection and the next one
// reconnects. Made through create() (operations keep the client alive while they run).
// Loop thread only.
class TuyaLocalClient : public std::enable_shared_from_this<TuyaLocalClient> {
 public:
  static constexpr std::uint16_t kPort = 6668;
  static constexpr Millis kTimeoutMs = 4000;
  static constexpr Millis kPollMs = 100;

  using RandomSource = std::function<std::vector<std::uint8_t>(std::size_t)>;
  using Log = std::function<void(const std::string&)>;

  struct Options {
    std::uint16_t port = kPort;  // another port only for a lamp of our own in tests
    RandomSource random;         // empty: OpenSSL's RAND_bytes
    Log log;
  };

  // Throws an argument error for a host that is not a local IPv4 literal or a key that is
  // not 16 bytes.
  static std::shared_ptr<TuyaLocalClient> create(Loop& loop, std::shared_ptr<TcpConnector> connector,
                                                 std::string host, const std::string& localKey, Options options);
  ~TuyaLocalClient();
  TuyaLocalClient(const TuyaLocalClient&) = delete;
  TuyaLocalClient& operator=(const TuyaLocalClient&) = delete;

  // Only 10/8, 172.16/12, 192.168/16 and 127/8 literals. Throws the argument errors.
  static void validateLampHost(const std::string& host);
  static bool isValidDataPoint(const std::string& key, const DataPoints& value);

  // The lamp's status once it reports every given DP with the given value.
  Task<DataPoints> setDataPoints(DataPoints dps);
  Task<DataPoints> queryStatus();
  void close();
  bool isClosed() const { return _closed; }
  const std::string& host() const { return _host; }

 private:
  struct Packet {
    std::uint32_t command = 0;
    std::vector<std::uint8_t> payload;
  };
  TuyaLocalClient(Loop& loop, std::shared_ptr<TcpConnector> connector, std::string host, std::vector<std::uint8_t> key,
                  Options options);

  Task<DataPoints> runSetDataPoints(DataPoints dps);
  Task<DataPoints> runQueryStatus();
  Task<void> ensureSession(Millis deadline);
  Task<void> sendFrame(std::uint32_t command, std::vector<std::uint8_t> payload, std::vector<std::uint8_t> key,
                       Millis deadline);
  Task<Packet> readPacket(std::vector<std::uint8_t> key, Millis deadline);
  Task<DataPoints> readStatus(Millis deadline);
  Millis remainingUntil(Millis deadline) const;
  void dropConnection();
  std::vector<std::uint8_t> random(std::size_t count) const;
  void log(const std::string& line) const;

  Loop& _loop;
  std::shared_ptr<TcpConnector> _connector;
  std::string _host;
  std::vector<std::uint8_t> _localKey;  // secret: never logged, wiped on destruction
  Options _options;
  std::unique_ptr<TcpConnection> _socket;
  std::vector<std::uint8_t> _receiveBuffer;
  std::vector<std::uint8_t> _sessionKey;  // secret, empty until negotiated
  std::uint32_t _sequence = 1;
  bool _closed = false;
  // Settled by close(): ends a connection attempt still in flight.
  std::shared_ptr<OneShot<TcpConnectResult>> _connecting;
  TurnQueue _operationChain;
};

}  // namespace corvane
