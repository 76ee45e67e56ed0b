#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/devices/device_async.h"
#include "base/loop.h"
#include "platform/api/tcp_socket.h"

namespace corvane {

// A lamp of our own that speaks protocol 3.5 from its side: it answers the session start,
// checks the client's proof, applies control messages and answers status queries. Pure
// bytes in, bytes out, so that it serves both the in-memory connection and a real socket.
class FakeTuyaLamp {
 public:
  enum class Misbehaviour {
    none,
    silent,         // never answers
    garbage,        // answers bytes that are no frame
    closeMidFrame,  // sends half a frame and hangs up
    badProof,       // answers the session start with a wrong proof
    shortReply,     // a 47-byte session reply
    longReply,      // a 49-byte session reply
    rejectControl,  // a nonzero return code for control messages
    hugeLength,     // a length field past the limit
  };

  FakeTuyaLamp(std::string localKey, std::vector<std::uint8_t> lampNonce);

  Misbehaviour misbehaviour = Misbehaviour::none;
  // The status reports new values only after this many queries following a control.
  int queriesBeforeApplied = 0;
  bool wrapStatusInData = false;
  bool statusWithVersionHeader = false;
  nlohmann::ordered_json status = nlohmann::ordered_json::object();

  std::vector<std::vector<std::uint8_t>> rawReceived;  // every write, as it came
  std::vector<std::uint32_t> receivedCommands;
  std::vector<std::string> controlMessages;  // the JSON texts of command 13
  std::vector<nlohmann::ordered_json> controlDps;  // their DP maps
  std::vector<long long> controlTimes;              // when they came, by `clock`
  std::function<long long()> clock = [] { return 0LL; };
  int sessions = 0;
  bool hangUp = false;  // set when the lamp wants the connection closed

  // Feeds bytes from the client; returns the chunks to send back.
  std::vector<std::vector<std::uint8_t>> receive(const std::vector<std::uint8_t>& bytes);
  const std::vector<std::uint8_t>& sessionKey() const { return _sessionKey; }

 private:
  std::vector<std::vector<std::uint8_t>> handle(std::uint32_t command, const std::vector<std::uint8_t>& payload);
  std::vector<std::uint8_t> frame(std::uint32_t command, std::vector<std::uint8_t> plaintext,
                                  const std::vector<std::uint8_t>& key);

  std::vector<std::uint8_t> _localKey;
  std::vector<std::uint8_t> _lampNonce;
  std::vector<std::uint8_t> _clientNonce;
  std::vector<std::uint8_t> _sessionKey;
  std::vector<std::uint8_t> _buffer;
  nlohmann::ordered_json _pending;
  int _queriesSinceControl = 0;
  std::uint32_t _sequence = 100;
};

// In-memory TCP to a FakeTuyaLamp on virtual time: reads wait for the lamp's answer or
// their time-out on the loop.
class FakeLampConnector final : public TcpConnector {
 public:
  FakeLampConnector(Loop& loop, std::shared_ptr<FakeTuyaLamp> lamp) : _loop(loop), _lamp(std::move(lamp)) {}

  bool refuse = false;      // nobody listens
  bool neverAnswer = false;  // the connect itself never completes in time
  std::vector<std::string> hosts;
  int openConnections() const { return *_open; }

  Task<TcpConnectResult> connect(std::string host, std::uint16_t port, Millis timeout) override;

 private:
  Loop& _loop;
  std::shared_ptr<FakeTuyaLamp> _lamp;
  std::shared_ptr<int> _open = std::make_shared<int>(0);
};

}  // namespace corvane
