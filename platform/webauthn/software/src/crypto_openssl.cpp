/*
 * Implements the same crypto declarations with OpenSSL's one-shot and EVP calls, giving the same
 * shapes as the bcrypt build: 32-byte digests, a 65-byte uncompressed point and DER ECDSA
 * signatures. The Key owns the EVP_PKEY through a unique_ptr with EVP_PKEY_free, and copies of a
 * KeyPair share one Key.
 */
#include "crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <string>

namespace webauthn::software {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("software authenticator: ") + what);
}

}  // namespace

struct KeyPair::Key {
  explicit Key(EVP_PKEY* key) : pkey(key, EVP_PKEY_free) {}
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey;
};

Bytes sha256(std::span<const std::uint8_t> data) {
  Bytes out(SHA256_DIGEST_LENGTH);
  SHA256(data.data(), data.size(), out.data());
  return out;
}

Bytes hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Bytes out(32);
  unsigned int length = 0;
  // The length is checked too, so only a full 32-byte MAC is returned.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
           out.data(), &length) == nullptr ||
      length != out.size()) {
    fail("HMAC-SHA-256 failed");
  }
  return out;
}

Bytes random_bytes(std::size_t count) {
  Bytes out(count);
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) fail("no random bytes");
  return out;
}

KeyPair KeyPair::generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (key == nullptr) fail("P-256 key generation failed");
  return KeyPair(std::make_shared<const Key>(key));
}

Bytes KeyPair::public_point() const {
  Bytes out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key_->pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(),
                                      &length) != 1 ||
      length != out.size() || out[0] != 0x04) {
    fail("could not read the public point");
  }
  return out;
}

Bytes KeyPair::sign(std::span<const std::uint8_t> message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_->pkey.get()) != 1) {
    fail("could not start signing");
  }
  std::size_t length = 0;
  // The first call, with no buffer, only reports the largest signature size. The second writes the
  // actual DER signature, whose length depends on the leading bits of r and s, so the buffer is
  // trimmed to it afterwards.
  if (EVP_DigestSign(ctx.get(), nullptr, &length, message.data(), message.size()) != 1) {
    fail("could not size the signature");
  }
  Bytes out(length);
  if (EVP_DigestSign(ctx.get(), out.data(), &length, message.data(), message.size()) != 1) {
    fail("signing failed");
  }
  out.resize(length);
  return out;
}

}  // namespace webauthn::software
