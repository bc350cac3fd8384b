/*
 * Implements the crypto declarations over Windows CNG (bcrypt). Each algorithm provider is opened
 * once and cached for the process. A KeyPair's shared Key owns the bcrypt key handle and destroys
 * it when the last copy goes. Signing hashes the message with the cached SHA-256 provider, then
 * has bcrypt sign the digest. It then rewrites bcrypt's raw r and s into DER, and any non-success
 * status is thrown through check.
 */
#include "crypto.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>
#include <string>

namespace webauthn::software {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("software authenticator: ") + what);
}

void check(NTSTATUS status, const char* what) {
  if (!BCRYPT_SUCCESS(status)) fail(what);
}

// bcrypt declares its input buffers as non-const PUCHAR even where a call only reads them, hence
// the cast.
PUCHAR bytes(std::span<const std::uint8_t> data) { return const_cast<PUCHAR>(data.data()); }

ULONG size(std::span<const std::uint8_t> data) { return static_cast<ULONG>(data.size()); }

// Opened once for the process; bcrypt providers may be shared between threads.
BCRYPT_ALG_HANDLE provider(LPCWSTR algorithm, ULONG flags) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  check(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags), "no bcrypt provider");
  return handle;
}

BCRYPT_ALG_HANDLE sha256_provider() {
  // A function-local static is initialised once even with concurrent callers; if provider throws,
  // the next call tries to open it again.
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM, 0);
  return handle;
}

BCRYPT_ALG_HANDLE hmac_provider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return handle;
}

BCRYPT_ALG_HANDLE p256_provider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_ECDSA_P256_ALGORITHM, 0);
  return handle;
}

// One DER INTEGER of a big-endian unsigned value: leading zeros dropped, one
// put back when the top bit is set.
void append_der_integer(Bytes& out, std::span<const std::uint8_t> value) {
  // At least one byte is kept, so an all-zero value still yields 02 01 00. For example, a 32-byte
  // r of 00 9f ... drops the zero, and its set top bit puts one back, giving 02 20 00 9f .... A
  // value of 00 00 7f ... gives 02 1e 7f ....
  std::size_t start = 0;
  while (start + 1 < value.size() && value[start] == 0) ++start;
  const bool pad = (value[start] & 0x80) != 0;
  out.push_back(0x02);
  // One length byte is enough: at most 32 value bytes plus the pad is 33, far below the 128 where
  // DER needs a long form.
  out.push_back(static_cast<std::uint8_t>(value.size() - start + (pad ? 1 : 0)));
  if (pad) out.push_back(0x00);
  out.insert(out.end(), value.begin() + static_cast<std::ptrdiff_t>(start), value.end());
}

}  // namespace

struct KeyPair::Key {
  explicit Key(BCRYPT_KEY_HANDLE key) : handle(key) {}
  ~Key() { BCryptDestroyKey(handle); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  BCRYPT_KEY_HANDLE handle;
};

Bytes sha256(std::span<const std::uint8_t> data) {
  Bytes out(32);
  check(BCryptHash(sha256_provider(), nullptr, 0, bytes(data), size(data), out.data(), size(out)),
        "SHA-256 failed");
  return out;
}

Bytes hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Bytes out(32);
  check(BCryptHash(hmac_provider(), bytes(key), size(key), bytes(data), size(data), out.data(), size(out)),
        "HMAC-SHA-256 failed");
  return out;
}

Bytes random_bytes(std::size_t count) {
  Bytes out(count);
  check(BCryptGenRandom(nullptr, out.data(), size(out), BCRYPT_USE_SYSTEM_PREFERRED_RNG), "no random bytes");
  return out;
}

KeyPair KeyPair::generate() {
  BCRYPT_KEY_HANDLE key = nullptr;
  check(BCryptGenerateKeyPair(p256_provider(), &key, 256, 0), "P-256 key generation failed");
  // The handle is wrapped before finalising, so it is destroyed if BCryptFinalizeKeyPair throws.
  auto owned = std::make_shared<const Key>(key);
  check(BCryptFinalizeKeyPair(key, 0), "P-256 key generation failed");
  return KeyPair(std::move(owned));
}

// The public blob is a BCRYPT_ECCKEY_BLOB header followed by x and y.
Bytes KeyPair::public_point() const {
  Bytes blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  ULONG length = 0;
  check(BCryptExportKey(key_->handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(), size(blob), &length, 0),
        "could not read the public point");
  // A shorter export would leave x or y incomplete. The check guarantees the 65-byte 0x04, x, y
  // layout that the COSE key builder slices.
  if (length != blob.size()) fail("could not read the public point");
  Bytes out{0x04};
  out.insert(out.end(), blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB), blob.end());
  return out;
}

// bcrypt signs a digest and answers r and s side by side; WebAuthn wants
// the DER SEQUENCE of the two.
Bytes KeyPair::sign(std::span<const std::uint8_t> message) const {
  Bytes digest = sha256(message);
  Bytes raw(64);
  ULONG length = 0;
  // With no padding info, bcrypt's ECDSA writes r then s, 32 bytes each for P-256.
  check(BCryptSignHash(key_->handle, nullptr, digest.data(), size(digest), raw.data(), size(raw), &length, 0),
        "signing failed");
  if (length != raw.size()) fail("signing failed");
  Bytes integers;
  append_der_integer(integers, std::span(raw).first(32));
  append_der_integer(integers, std::span(raw).last(32));
  // Each integer takes at most 35 bytes with its tag and length, so the SEQUENCE body stays at or
  // under 70 bytes and its length also fits one byte.
  Bytes out{0x30, static_cast<std::uint8_t>(integers.size())};
  out.insert(out.end(), integers.begin(), integers.end());
  return out;
}

}  // namespace webauthn::software
