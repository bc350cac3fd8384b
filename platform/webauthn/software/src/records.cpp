/*
 * Builds the WebAuthn byte records: authenticator data for registration and for assertion, the
 * ES256 COSE key, and the CBOR attestation object. The nlohmann CBOR encoder serialises the
 * extension map and the attestation object.
 */
#include "records.hpp"

#include <nlohmann/json.hpp>

namespace webauthn::software {
namespace {

constexpr std::uint8_t kUserPresent = 0x01;
constexpr std::uint8_t kUserVerified = 0x04;
constexpr std::uint8_t kAttestedCredentialData = 0x40;
constexpr std::uint8_t kExtensionData = 0x80;
constexpr long kEs256 = -7;

void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Big-endian, so 258 becomes 00 00 01 02.
void append_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes rp_id_hash(std::string_view rp_id) {
  return sha256({reinterpret_cast<const std::uint8_t*>(rp_id.data()), rp_id.size()});
}

// COSE_Key {1: 2 (EC2), 3: -7 (ES256), -1: 1 (P-256), -2: x, -3: y}; its shape
// never varies, so it is written directly.
Bytes cose_es256_key(const Bytes& point) {
  Bytes out{0xa5, 0x01, 0x02, 0x03, 0x26, 0x20, 0x01, 0x21, 0x58, 0x20};
  // Skips the leading 0x04 of the 65-byte point: bytes 1 to 32 are x and bytes 33 to 64 are y.
  out.insert(out.end(), point.begin() + 1, point.begin() + 33);
  out.insert(out.end(), {0x22, 0x58, 0x20});
  out.insert(out.end(), point.begin() + 33, point.end());
  return out;
}

}  // namespace

Bytes registration_authenticator_data(std::string_view rp_id, const Bytes& credential_id,
                                      const Bytes& public_point, bool hmac_secret) {
  // With a 32-byte id and no extension, the result is 32+1+4+16+2+32+77 = 164 bytes.
  Bytes out = rp_id_hash(rp_id);
  // Presence and verification are always claimed, and the extension bit is set exactly when the
  // hmac-secret map is appended below.
  out.push_back(kUserPresent | kUserVerified | kAttestedCredentialData |
                (hmac_secret ? kExtensionData : 0));
  append_u32(out, 0);
  out.insert(out.end(), 16, 0x00);  // AAGUID: none claimed
  // A two-byte big-endian length, so a 32-byte id gives 00 20.
  out.push_back(static_cast<std::uint8_t>(credential_id.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(credential_id.size()));
  append(out, credential_id);
  append(out, cose_es256_key(public_point));
  if (hmac_secret) append(out, nlohmann::json::to_cbor(nlohmann::json{{"hmac-secret", true}}));
  return out;
}

// 37 bytes in all: the 32-byte relying party hash, one flags byte and the four-byte counter.
Bytes assertion_authenticator_data(std::string_view rp_id, std::uint32_t sign_count) {
  Bytes out = rp_id_hash(rp_id);
  out.push_back(kUserPresent | kUserVerified);
  append_u32(out, sign_count);
  return out;
}

Bytes attestation_object(const Bytes& authenticator_data, const std::optional<Bytes>& self_signature) {
  using nlohmann::json;
  json statement = json::object();
  if (self_signature) statement = json{{"alg", kEs256}, {"sig", json::binary(*self_signature)}};
  // nlohmann's default object sorts its keys, so the CBOR map comes out as attStmt, authData, fmt.
  // With no signature, attStmt is an empty map.
  const json object{{"fmt", self_signature ? "packed" : "none"},
                    {"attStmt", statement},
                    {"authData", json::binary(authenticator_data)}};
  return json::to_cbor(object);
}

}  // namespace webauthn::software
