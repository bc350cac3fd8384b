#pragma once
// The crypto the software authenticator needs: OpenSSL on Linux, the system's
// bcrypt in the Windows DLL. Failures throw: they mean the crypto library
// itself is broken.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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
  struct Key;
  explicit KeyPair(std::shared_ptr<const Key> key) : key_(std::move(key)) {}
  std::shared_ptr<const Key> key_;
};

}  // namespace webauthn::software
