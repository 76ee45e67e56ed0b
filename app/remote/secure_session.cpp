/*
 * Derives one key per direction from the handshake's secrets, then turns messages into JSON
 * envelopes and back. On the way out, encrypt, or reserve followed by the static seal, gathers
 * key, nonce and associated data in a Sealing, encrypts the message's JSON and writes the envelope
 * as text. On the way in, decrypt checks the header fields, the sequence, the payload encoding,
 * the tag and the inner message, in that order, before it moves its counter. The sequence number
 * feeds both the nonce and the associated data, so the two peers must count alike, starting at 1.
 */
#include "app/remote/secure_session.h"

#include "app/remote/remote_json.h"

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvane {

namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

constexpr std::size_t kTagBytes = 16;

// Big-endian and always eight bytes, whatever the host's byte order: 258 ends in 01 02 after six
// zero bytes.
Bytes sequenceBytes(std::uint64_t sequence) {
  Bytes out(8);
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sequence & 0xff);
    sequence >>= 8;
  }
  return out;
}

// Fetched once: OpenSSL 3 would otherwise look the implementation up again on every frame.
const EVP_CIPHER* chachaPoly() {
  // A function-local static is initialised once even when threads race here, which matters because
  // sealing may run off the loop. The cipher is kept for the life of the process.
  static const EVP_CIPHER* cipher = [] {
    const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return fetched ? fetched : EVP_chacha20_poly1305();
  }();
  return cipher;
}

// Seals plaintext; returns false when the cipher refuses.
bool seal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const std::string& plaintext, Bytes& ciphertext,
          Bytes& tag) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  int len = 0;
  // The cipher is selected without a key first, because the nonce length has to be set before the
  // nonce itself is loaded.
  if (EVP_EncryptInit_ex(ctx.get(), chachaPoly(), nullptr, nullptr, nullptr) != 1) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
    return false;
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) return false;
  // A null output pointer tells OpenSSL that this input is associated data: covered by the tag but
  // not encrypted.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) return false;
  ciphertext.assign(plaintext.size(), 0);
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), ciphertext.data(), &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1)
    return false;
  int finalLen = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), ciphertext.data() + len, &finalLen) != 1) return false;
  tag.assign(kTagBytes, 0);
  // The tag exists only once the final call has succeeded, so it is read last.
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1;
}

// Mirrors seal with the same key, nonce and associated data. The plaintext is written before the
// tag is checked, so its content may be used only when this returns true.
bool open(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& ciphertext, const Bytes& tag,
          std::string& plaintext) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), chachaPoly(), nullptr, nullptr, nullptr) != 1) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
    return false;
  if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) return false;
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) return false;
  plaintext.assign(ciphertext.size(), '\0');
  if (!ciphertext.empty() &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &len, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) != 1)
    return false;
  // The control call takes a non-const pointer, hence the copy. It reads kTagBytes from it, so the
  // tag must be at least that long.
  Bytes expected = tag;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes), expected.data()) != 1)
    return false;
  int finalLen = 0;
  // The tag is compared here; a mismatch in key, nonce, associated data or ciphertext makes the
  // result something other than 1.
  return EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + len, &finalLen) == 1;
}

SecureOpenResult refused(std::string_view reason) { return SecureOpenResult{std::nullopt, std::string(reason)}; }

}  // namespace

std::string_view secureDirectionText(SecureDirection direction) {
  return direction == SecureDirection::clientToServer ? "c2s" : "s2c";
}

// Both peers derive the same 64 bytes and split them alike: the first 32 are the client-to-server
// key, the rest the server-to-client key. isClient only decides which half this side sends with,
// so the peers must pass opposite values.
SecureSession SecureSession::derive(bool isClient, const Bytes& preSharedKey, const Bytes& sessionId,
                                    const Bytes& sharedSecret, const Bytes& transcript) {
  Bytes info = RemoteCrypto::lengthPrefixed({RemoteCrypto::toBytes(sessionKeysLabel), transcript});
  Bytes okm = RemoteCrypto::hkdf(sharedSecret, preSharedKey, info, 64);
  Bytes c2s(okm.begin(), okm.begin() + 32);
  Bytes s2c(okm.begin() + 32, okm.end());
  RemoteCrypto::wipe(okm);
  SecureSession session;
  session._sessionId = sessionId;
  session._sessionIdText = RemoteCrypto::base64UrlEncode(sessionId);
  session._sendDirection = isClient ? SecureDirection::clientToServer : SecureDirection::serverToClient;
  session._receiveDirection = isClient ? SecureDirection::serverToClient : SecureDirection::clientToServer;
  // Each half is moved exactly once: on the client c2s goes here and s2c on the next line, on the
  // server the other way round.
  session._sendKey = isClient ? std::move(c2s) : std::move(s2c);
  session._receiveKey = isClient ? std::move(s2c) : std::move(c2s);
  RemoteCrypto::wipe(c2s);
  RemoteCrypto::wipe(s2c);
  return session;
}

SecureSession::~SecureSession() {
  RemoteCrypto::wipe(_sendKey);
  RemoteCrypto::wipe(_receiveKey);
}

// Four bytes of the session id plus eight of the sequence make the 12-byte nonce, so the session
// id must hold at least four bytes. A nonce must not repeat under one key: the sequence provides
// that, and the two directions may share a number because their keys differ.
Bytes SecureSession::nonceFor(std::uint64_t sequence) const {
  Bytes nonce(_sessionId.begin(), _sessionId.begin() + 4);
  Bytes seq = sequenceBytes(sequence);
  nonce.insert(nonce.end(), seq.begin(), seq.end());
  return nonce;
}

// Ties an envelope to its version, session, direction and position. Both peers must build these
// bytes identically, so a change in the order or the set of parts makes the tag check fail.
Bytes SecureSession::associatedData(SecureDirection direction, std::uint64_t sequence) const {
  return RemoteCrypto::lengthPrefixed({RemoteCrypto::toBytes(frameLabel), Bytes{kRemoteProtocolVersion}, _sessionId,
                                       RemoteCrypto::toBytes(secureDirectionText(direction)), sequenceBytes(sequence)});
}

// A Sealing carries its own copy of the send key, so each copy wipes the key when it ends.
SecureSession::Sealing::~Sealing() { RemoteCrypto::wipe(key); }

// Leaves the counter alone; encrypt and reserve advance it themselves.
SecureSession::Sealing SecureSession::sealingFor(std::uint64_t sequence) const {
  Sealing sealing;
  sealing.key = _sendKey;
  sealing.nonce = nonceFor(sequence);
  sealing.associatedData = associatedData(_sendDirection, sequence);
  sealing.sessionIdText = _sessionIdText;
  sealing.direction = _sendDirection;
  sealing.sequence = sequence;
  return sealing;
}

std::string SecureSession::encrypt(const RemoteMessage& message) {
  // The counter moves only after sealing has succeeded, so a throw leaves the number free for the
  // next call.
  std::string frame = seal(sealingFor(_sendSequence + 1), message);
  _sendSequence += 1;
  return frame;
}

// The number is used up at once. The peer's decrypt takes only the next number, so each
// reservation has to be sealed and delivered in order, or the envelopes after it are refused.
SecureSession::Sealing SecureSession::reserve() {
  _sendSequence += 1;
  return sealingFor(_sendSequence);
}

std::string SecureSession::seal(const Sealing& sealing, const RemoteMessage& message) {
  Bytes ciphertext, tag;
  // The namespace qualifier is needed: a plain seal would find this member function instead of the
  // cipher helper.
  if (!corvane::seal(sealing.key, sealing.nonce, sealing.associatedData, message.toJson(), ciphertext, tag))
    throw std::runtime_error("envelope could not be sealed");
  // The compact JSON of the frame, keys in the protocol's order, written directly: every
  // value is an integer or base64url text, and the ciphertext is the size of the message.
  std::string frame;
  // Base64 makes four characters of every three bytes, rounded up: 100 bytes need 34 * 4 = 136.
  // The rest leaves room for the session id, the fixed text and the tag.
  frame.reserve((ciphertext.size() + 2) / 3 * 4 + sealing.sessionIdText.size() + 128);
  frame += "{\"type\":\"secure\",\"version\":";
  frame += std::to_string(kRemoteProtocolVersion);
  frame += ",\"sessionId\":";
  appendRemoteJsonText(frame, sealing.sessionIdText);
  frame += ",\"direction\":\"";
  frame += secureDirectionText(sealing.direction);
  frame += "\",\"sequence\":";
  frame += std::to_string(sealing.sequence);
  frame += ",\"ciphertext\":\"";
  RemoteCrypto::appendBase64Url(frame, ciphertext.data(), ciphertext.size());
  frame += "\",\"tag\":\"";
  RemoteCrypto::appendBase64Url(frame, tag.data(), tag.size());
  frame += "\"}";
  return frame;
}

SecureOpenResult SecureSession::decrypt(std::string_view text) {
  auto parsed = parseRemoteJson(text);
  if (!parsed || !parsed->is_object()) return refused(kInvalidSecureFrame);
  const Json& frame = *parsed;
  auto field = [&](const char* key) -> const Json* {
    auto it = frame.find(key);
    return it == frame.end() ? nullptr : &*it;
  };
  const Json* type = field("type");
  const Json* version = field("version");
  const Json* sessionId = field("sessionId");
  const Json* direction = field("direction");
  const Json* sequenceField = field("sequence");
  // Presence is tested before each dereference. The integer test on the version matters too, since
  // the JSON library compares 1.0 as equal to 1.
  if (!type || *type != "secure" || !version || !version->is_number_integer() || *version != kRemoteProtocolVersion ||
      !sessionId || !sessionId->is_string() || *sessionId != _sessionIdText || !direction || !direction->is_string() ||
      *direction != secureDirectionText(_receiveDirection) || !sequenceField || !sequenceField->is_number_integer())
    return refused(kInvalidSecureFrame);
  // A zero or negative number leaves this at 0, which is refused as a bad frame rather than as a
  // bad sequence.
  std::uint64_t sequence = 0;
  if (sequenceField->is_number_unsigned()) {
    sequence = sequenceField->get<std::uint64_t>();
  } else if (auto signedSequence = sequenceField->get<std::int64_t>(); signedSequence > 0) {
    sequence = static_cast<std::uint64_t>(signedSequence);
  }
  if (sequence == 0) return refused(kInvalidSecureFrame);
  // After 7 only 8 is accepted: a repeated 7 and an early 9 are both refused.
  if (sequence != _receiveSequence + 1) return refused(kInvalidSecureSequence);
  const Json* ciphertextField = field("ciphertext");
  const Json* tagField = field("tag");
  auto ciphertext = ciphertextField ? RemoteCrypto::decodeBytes(*ciphertextField) : std::nullopt;
  auto tag = tagField ? RemoteCrypto::decodeBytes(*tagField, kTagBytes) : std::nullopt;
  if (!ciphertext || !tag) return refused(kInvalidSecurePayload);
  std::string plaintext;
  // The associated data is rebuilt from this session's own values, so the tag also confirms the
  // header fields checked above.
  if (!open(_receiveKey, nonceFor(sequence), associatedData(_receiveDirection, sequence), *ciphertext, *tag,
            plaintext))
    return refused(kSecureAuthenticationFailed);
  auto message = RemoteMessage::tryParse(plaintext);
  if (!message) return refused(kInvalidInnerMessage);
  _receiveSequence = sequence;
  return SecureOpenResult{std::move(message), {}};
}

}  // namespace corvane
