#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/remote/remote_json.h"
#include "app/remote/remote_message.h"
#include "app/remote/remote_server.h"
#include "app/remote/secure_session.h"
#include "base/async.h"
#include "base/json.h"
#include "tests/remote/fake_web_socket.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// An empty secret store that takes every write.
class NoSecrets : public SecretStore {
 public:
  Task<SecretReadResult> read(std::string) override {
    SecretReadResult result;
    result.outcome = SecretReadResult::Outcome::missing;
    co_return result;
  }
  Task<SecretWriteResult> write(std::string, std::string) override { co_return SecretWriteResult{true, {}}; }
  Task<SecretWriteResult> remove(std::string) override { co_return SecretWriteResult{true, {}}; }
};

struct Host {
  ManualLoop loop;
  std::shared_ptr<FakeSocketHub> hub = std::make_shared<FakeSocketHub>(loop);
  RemoteServer server{loop, hub, std::make_shared<NoSecrets>(), nullptr};
  Host() {
    spawn([](RemoteServer& s) -> Task<void> {
      Task<void> starting = s.start();
      co_await std::move(starting);
    }(server));
    loop.advance(10);
    if (!server.isRunning()) __builtin_trap();
  }
};

std::vector<std::string_view> framesOf(std::string_view input) {
  std::vector<std::string_view> frames;
  while (frames.size() < 8) {
    const std::size_t cut = input.find('\n');
    frames.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + 1);
  }
  return frames;
}

}  // namespace
}  // namespace corvane

// Any text as frames of the remote channel, one per line: the channel's JSON reader gives
// exactly what the general one gives, a message read back from its own text is the same
// message, an envelope is opened or refused without harm (a message sealed by one end opens
// at the other unchanged), and the host's handshake takes the frames on one connection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  static Host* host = new Host;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> frames = framesOf(input);

  static const Bytes key(32, 7), sessionId(16, 9), shared(32, 11), transcript(40, 13);
  SecureSession client = SecureSession::derive(true, key, sessionId, shared, transcript);
  SecureSession server = SecureSession::derive(false, key, sessionId, shared, transcript);
  for (std::string_view frame : frames) {
    const std::optional<Json> fast = parseRemoteJson(frame);
    const std::optional<Json> general = json::parse(frame);
    if (fast.has_value() != general.has_value() || (fast && *fast != *general)) __builtin_trap();
    (void)parseClearFrame(frame, "authHello");
    const std::uint64_t before = server.receiveSequence();
    SecureOpenResult opened = server.decrypt(frame);
    if (!opened.message && server.receiveSequence() != before) __builtin_trap();
    if (std::optional<RemoteMessage> message = RemoteMessage::tryParse(frame)) {
      std::optional<RemoteMessage> again = RemoteMessage::tryParse(message->toJson());
      if (!again || !(*again == *message)) __builtin_trap();
      while (client.sendSequence() < server.receiveSequence()) (void)client.encrypt(*message);
      SecureOpenResult sealed = server.decrypt(client.encrypt(*message));
      if (!sealed.message || !(*sealed.message == *message)) __builtin_trap();
    }
  }

  (void)host->server.openPairingWindow();
  auto peer = host->hub->connectFrom("ws://127.0.0.1:" + std::to_string(host->server.port()), "10.0.0.1");
  host->loop.advance(1);
  for (std::string_view frame : frames) {
    peer->sendText(std::string(frame));
    host->loop.advance(1);
  }
  if (host->server.pendingCount() > 8) __builtin_trap();
  peer->close();
  host->loop.advance(61'000);
  if (host->server.connectionCount() != 0) __builtin_trap();
  host->hub->serverEnds.clear();
  return 0;
}
