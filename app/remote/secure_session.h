#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/remote/remote_crypto.h"
#include "app/remote/remote_message.h"

namespace corvane {

enum class SecureDirection { clientToServer, serverToClient };

// "c2s" or "s2c".
std::string_view secureDirectionText(SecureDirection direction);

// Why an envelope was refused; the peer is never told (the connection just ends).
inline constexpr std::string_view kInvalidSecureFrame = "invalid_secure_frame";
inline constexpr std::string_view kInvalidSecureSequence = "invalid_secure_sequence";
inline constexpr std::string_view kInvalidSecurePayload = "invalid_secure_payload";
inline constexpr std::string_view kInvalidInnerMessage = "invalid_inner_message";
inline constexpr std::string_view kSecureAuthenticationFailed = "secure_authentication_failed";

struct SecureOpenResult {
  std::optional<RemoteMessage> message;
  // One of the reasons above when message is empty.
  std::string reason;
};

// The authenticated-encryption session of one remote connection: ChaCha20-Poly1305 with a
// key per direction and strictly consecutive sequence numbers. Sealing and opening are plain
// calls on the connection's loop: each takes microseconds, and the ordered frame and send
// chains of the connection keep them from overlapping.
class SecureSession {
 public:
  static SecureSession derive(bool isClient, const Bytes& preSharedKey, const Bytes& sessionId,
                              const Bytes& sharedSecret, const Bytes& transcript);
  SecureSession(SecureSession&&) noexcept = default;
  SecureSession& operator=(SecureSession&&) noexcept = default;
  ~SecureSession();

  // The envelope text of one message; advances sendSequence. Throws std::runtime_error when
  // the cipher fails.
  std::string encrypt(const RemoteMessage& message);

  // encrypt in two halves, for a message too large to seal on the loop: `reserve` takes the
  // next sequence on the connection's loop, in send order, and `seal` makes the envelope
  // from it on any thread (throwing as encrypt does). The envelopes are the same.
  struct Sealing {
    Sealing() = default;
    Sealing(const Sealing&) = default;
    Sealing& operator=(const Sealing&) = default;
    ~Sealing();
    Bytes key;
    Bytes nonce;
    Bytes associatedData;
    std::string sessionIdText;
    SecureDirection direction = SecureDirection::serverToClient;
    std::uint64_t sequence = 0;
  };
  Sealing reserve();
  static std::string seal(const Sealing& sealing, const RemoteMessage& message);
  // Checks in the protocol's order; a refused envelope leaves receiveSequence unchanged.
  SecureOpenResult decrypt(std::string_view text);

  const Bytes& sessionId() const { return _sessionId; }
  const std::string& sessionIdText() const { return _sessionIdText; }
  SecureDirection sendDirection() const { return _sendDirection; }
  SecureDirection receiveDirection() const { return _receiveDirection; }
  std::uint64_t sendSequence() const { return _sendSequence; }
  std::uint64_t receiveSequence() const { return _receiveSequence; }
  const Bytes& sendKey() const { return _sendKey; }
  const Bytes& receiveKey() const { return _receiveKey; }

  Bytes nonceFor(std::uint64_t sequence) const;
  Bytes associatedData(SecureDirection direction, std::uint64_t sequence) const;

 private:
  SecureSession() = default;
  Sealing sealingFor(std::uint64_t sequence) const;

  Bytes _sendKey;
  Bytes _receiveKey;
  Bytes _sessionId;
  std::string _sessionIdText;
  SecureDirection _sendDirection = SecureDirection::clientToServer;
  SecureDirection _receiveDirection = SecureDirection::serverToClient;
  std::uint64_t _sendSequence = 0;
  std::uint64_t _receiveSequence = 0;
};

}  // namespace corvane
