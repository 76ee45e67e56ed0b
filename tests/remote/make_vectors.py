#!/usr/bin/env python3
"""Computes the remote protocol's fixed vectors with an independent implementation (Python's
cryptography package), so the C++ table in secure_session_vectors_test.cpp is checked against
code that shares nothing with ours. Run it and compare with the table when the protocol moves."""
import base64, hashlib, hmac, json, struct
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import hashes, serialization

def lp(*items):
    return b"".join(struct.pack(">I", len(i)) + i for i in items)

def b64(b):
    return base64.urlsafe_b64encode(b).decode()

def raw_pub(priv):
    return priv.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)

def dump(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)

client_priv = bytes.fromhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")
server_priv = bytes.fromhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb")
client_nonce = bytes(range(0, 32))
server_nonce = bytes(range(32, 64))
session_id = bytes(range(0xA0, 0xB0))
token = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"
client_id = "8f14e45f-ceea-467f-a0e6-72f2b1f0c0a1"
device_id = "3d6f0b8e-5c2a-4e71-9b1d-2a7c4f6e8d90"
device_name = "Régie"

c = X25519PrivateKey.from_private_bytes(client_priv)
s = X25519PrivateKey.from_private_bytes(server_priv)
cpub, spub = raw_pub(c), raw_pub(s)
shared = c.exchange(s.public_key())
psk = hashlib.sha256(token.encode()).digest()
transcript = lp(b"corvane-remote-v3", b"pair", client_id.encode(), device_id.encode(), device_name.encode(),
                client_nonce, cpub, server_nonce, spub, session_id)
server_proof = hmac.new(psk, lp(b"server", transcript), hashlib.sha256).digest()
client_proof = hmac.new(psk, lp(b"client", transcript), hashlib.sha256).digest()
okm = HKDF(algorithm=hashes.SHA256(), length=64, salt=psk, info=lp(b"corvane-remote-v3-session-keys", transcript)).derive(shared)
c2s, s2c = okm[:32], okm[32:]

def envelope(key, direction, seq, message):
    nonce = session_id[:4] + struct.pack(">Q", seq)
    aad = lp(b"corvane-remote-v3-frame", bytes([3]), session_id, direction.encode(), struct.pack(">Q", seq))
    sealed = ChaCha20Poly1305(key).encrypt(nonce, dump(message).encode(), aad)
    frame = {"type": "secure", "version": 3, "sessionId": b64(session_id), "direction": direction, "sequence": seq,
             "ciphertext": b64(sealed[:-16]), "tag": b64(sealed[-16:])}
    return nonce, aad, dump(frame)

print("client_public", cpub.hex())
print("server_public", spub.hex())
print("shared", shared.hex())
print("psk", psk.hex())
print("transcript", transcript.hex())
print("server_proof", server_proof.hex())
print("client_proof", client_proof.hex())
print("c2s", c2s.hex())
print("s2c", s2c.hex())
hello = {"type": "authHello", "payload": {"version": 3, "mode": "pair", "clientId": client_id, "deviceName": device_name,
         "clientNonce": b64(client_nonce), "clientPublicKey": b64(cpub)}}
challenge = {"type": "authChallenge", "payload": {"version": 3, "sessionId": b64(session_id), "deviceId": device_id,
             "deviceName": device_name, "serverNonce": b64(server_nonce), "serverPublicKey": b64(spub),
             "serverProof": b64(server_proof)}}
proof = {"type": "authProof", "payload": {"sessionId": b64(session_id), "clientProof": b64(client_proof)}}
print("hello", dump(hello))
print("challenge", dump(challenge))
print("proof", dump(proof))
for label, key, direction, seq, msg in [
    ("ack", s2c, "s2c", 1, {"type": "ack", "payload": {"deviceId": device_id, "deviceName": device_name}}),
    ("heartbeat", c2s, "c2s", 1, {"type": "heartbeat", "payload": {}}),
    ("triggerGo", c2s, "c2s", 2, {"type": "triggerGo", "payload": {}, "commandId": "go-1"}),
    ("commandAck", s2c, "s2c", 2, {"type": "commandAck", "payload": {}, "revision": 4, "commandId": "go-1"}),
]:
    nonce, aad, frame = envelope(key, direction, seq, msg)
    print(label + "_nonce", nonce.hex())
    print(label + "_aad", aad.hex())
    print(label + "_frame", frame)
