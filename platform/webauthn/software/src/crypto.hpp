#pragma once
// The OpenSSL pieces the software authenticator needs. Failures throw: they
// mean the crypto library itself is broken.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace webauthn::software {

using Bytes = std::vector<std::uint8_t>;

Bytes sha256(std::span<const std::uint8_t> data);
Bytes hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
Bytes random_bytes(std::size_t count);

// A P-256 key pair held in memory only.
class KeyPair {
 public:
  static KeyPair generate();

  // The uncompressed point: 0x04, then x and y of 32 bytes each.
  Bytes public_point() const;

  // ECDSA with SHA-256 over `message`, DER-encoded as WebAuthn wants it.
  Bytes sign(std::span<const std::uint8_t> message) const;

 private:
  explicit KeyPair(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace webauthn::software
