/*
 * Holds the expected values of one pairing handshake and of four encrypted frames that follow it,
 * as text constants for tests to compare against. The values belong to a single run and depend on
 * one another, from the keys through the transcript to the proofs and frames, so they have to be
 * regenerated together and not edited one by one. Standalone binary values are lower-case hex,
 * while the JSON messages carry theirs in padded URL-safe Base64, with "-" and "_" in the
 * alphabet.
 */
#pragma once

// Produced by make_vectors.py (Python's cryptography package, independent of our code) from
// the fixed inputs it names: RFC 7748's two X25519 keys, nonces 00..1f and 20..3f, session id
// a0..af and the pairing token 0011..eeff.
namespace corvane::vectors {

// A constexpr pointer at namespace scope has internal linkage, so several source files can include
// this header without duplicate definitions.
constexpr const char* k_client_public = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
constexpr const char* k_server_public = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
constexpr const char* k_shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
constexpr const char* k_psk = "2a8abfa8cb9906290437854193ca6bca41d4d4e26d1d454bd66a35158095e737";
constexpr const char* k_transcript = "00000011636f7276616e652d72656d6f74652d763300000004706169720000002438663134653435662d636565612d343637662d613065362d3732663262316630633061310000002433643666306238652d356332612d346537312d396231642d3261376334663665386439300000000652c3a967696500000020000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f000000208520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a00000020202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f00000020de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f00000010a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
constexpr const char* k_server_proof = "89b18cc60da6c5f2acd8622ba3e3e9c7fba2c4d979b280d8cc123c71869018f5";
constexpr const char* k_client_proof = "fa9a2d795a8a49cbd5c5ace6124fe3233548024a5fc9762901c4f0fd4aa3818a";
// There is one value for each direction. The suffixes match the "direction" field of the frames
// below, and swapping the two would make both sides disagree.
constexpr const char* k_c2s = "f4a977d061f82272336c07925d244fee9b1f05e651d63023be1a1ee16512390a";
constexpr const char* k_s2c = "59620c71e7dda87313fc3943aeecb68c82889e207ff2e04f64ea71cc36598075";
constexpr const char* k_hello = "{\"type\":\"authHello\",\"payload\":{\"version\":3,\"mode\":\"pair\",\"clientId\":\"8f14e45f-ceea-467f-a0e6-72f2b1f0c0a1\",\"deviceName\":\"Régie\",\"clientNonce\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\",\"clientPublicKey\":\"hSDwCYkwp1R0i33ctD73Wg2_Og0mOBr066SpjqqbTmo=\"}}";
constexpr const char* k_challenge = "{\"type\":\"authChallenge\",\"payload\":{\"version\":3,\"sessionId\":\"oKGio6SlpqeoqaqrrK2urw==\",\"deviceId\":\"3d6f0b8e-5c2a-4e71-9b1d-2a7c4f6e8d90\",\"deviceName\":\"Régie\",\"serverNonce\":\"ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=\",\"serverPublicKey\":\"3p7bfXt9wbTTW2HC7OQ1Nz-DQ8hbeGdNrfx-FG-IK08=\",\"serverProof\":\"ibGMxg2mxfKs2GIro-Ppx_uixNl5soDYzBI8cYaQGPU=\"}}";
// Answers the challenge by repeating its sessionId; the four frames below carry the same one.
constexpr const char* k_proof = "{\"type\":\"authProof\",\"payload\":{\"sessionId\":\"oKGio6SlpqeoqaqrrK2urw==\",\"clientProof\":\"-poteVqKScvVxazmEk_jIzVIAkpfyXYpAcTw_UqjgYo=\"}}";
// From here on the constants come in threes for each frame: the nonce, the additional data that is
// authenticated with it, and the finished JSON.
constexpr const char* k_ack_nonce = "a0a1a2a30000000000000001";
constexpr const char* k_ack_aad = "00000017636f7276616e652d72656d6f74652d76332d6672616d65000000010300000010a0a1a2a3a4a5a6a7a8a9aaabacadaeaf00000003733263000000080000000000000001";
constexpr const char* k_ack_frame = "{\"type\":\"secure\",\"version\":3,\"sessionId\":\"oKGio6SlpqeoqaqrrK2urw==\",\"direction\":\"s2c\",\"sequence\":1,\"ciphertext\":\"NashlehbIx8eSY9m-AEetKl21CpstcbAF2e1lmF586TN909UsN2COQDskV4B4ppMczxm0qAinuKYdkiHnWxba7jlbWzqBrf2ZGMSauWMS5jp0U0bLtNcnKJG1k1aiJn9mps=\",\"tag\":\"G4C6CHwMo9K_rsy_fxqtEg==\"}";
// Equal to k_ack_nonce: both frames have sequence 1 and the same session, and they differ in
// direction. The nonce ends in the sequence as eight bytes, so a pair of nonce and key stays
// unique only because the directions do not share a key.
constexpr const char* k_heartbeat_nonce = "a0a1a2a30000000000000001";
constexpr const char* k_heartbeat_aad = "00000017636f7276616e652d72656d6f74652d76332d6672616d65000000010300000010a0a1a2a3a4a5a6a7a8a9aaabacadaeaf00000003633273000000080000000000000001";
constexpr const char* k_heartbeat_frame = "{\"type\":\"secure\",\"version\":3,\"sessionId\":\"oKGio6SlpqeoqaqrrK2urw==\",\"direction\":\"c2s\",\"sequence\":1,\"ciphertext\":\"qSNPVjYb1sETvcYd2-tTSIx15VqhYLtpY_L9katwLKG1\",\"tag\":\"WeLgZIWB1qXwIkRx51Nedw==\"}";
constexpr const char* k_triggerGo_nonce = "a0a1a2a30000000000000002";
constexpr const char* k_triggerGo_aad = "00000017636f7276616e652d72656d6f74652d76332d6672616d65000000010300000010a0a1a2a3a4a5a6a7a8a9aaabacadaeaf00000003633273000000080000000000000002";
constexpr const char* k_triggerGo_frame = "{\"type\":\"secure\",\"version\":3,\"sessionId\":\"oKGio6SlpqeoqaqrrK2urw==\",\"direction\":\"c2s\",\"sequence\":2,\"ciphertext\":\"b9kjubS45H_33whcgxw0Leeo1dqpLlxWzgZMe7MuWXVeWyr8YfC_2neskQk_RUVLoZ6kLw==\",\"tag\":\"JCiczyFSmM0N4zBzwUeYQw==\"}";
// Sequence 2 again, like triggerGo: each direction counts its own frames, starting at 1.
constexpr const char* k_commandAck_nonce = "a0a1a2a30000000000000002";
constexpr const char* k_commandAck_aad = "00000017636f7276616e652d72656d6f74652d76332d6672616d65000000010300000010a0a1a2a3a4a5a6a7a8a9aaabacadaeaf00000003733263000000080000000000000002";
constexpr const char* k_commandAck_frame = "{\"type\":\"secure\",\"version\":3,\"sessionId\":\"oKGio6SlpqeoqaqrrK2urw==\",\"direction\":\"s2c\",\"sequence\":2,\"ciphertext\":\"XK2ZtCfxW16izZe8BqqQfoVVMLcWSLeOxNe3A-iptMaXfTgYpuyXIpTyl-yZx9RlI8m0fVBwI-xCGscvZvynX9Q1\",\"tag\":\"crJwMqx9XncJySZ2AHxKaQ==\"}";

}  // namespace corvane::vectors
