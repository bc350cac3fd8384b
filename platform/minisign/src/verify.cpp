/*
 * Checks minisign signatures with OpenSSL, for a message in memory or a file on disk. Both entry
 * points first compare key ids, then verify the Ed25519 signature either over the raw bytes
 * (legacy) or over a BLAKE2b-512 digest of them (prehashed), and last the global signature over
 * that signature and the trusted comment. Every failure comes back as text in std::expected. For
 * prehashed signatures verify_file streams the file into the digest in 64 KiB pieces; for legacy
 * ones it loads the file whole.
 */
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

#include "minisign/minisign.hpp"

namespace minisign {
namespace {

constexpr std::string_view kDigestFailed = "the message digest could not be computed";

using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// True only when OpenSSL builds a key from the raw bytes and the signature checks; a bad key, an
// allocation failure or an OpenSSL error all read as a mismatch, since only a return of 1 counts.
bool ed25519_verify(const PublicKey& key, std::span<const std::uint8_t, 64> sig,
                    std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), EVP_PKEY_free);
  MdContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !ctx) return false;
  // Ed25519 takes no separate digest, so the digest type is null and the message goes to one-shot
  // EVP_DigestVerify instead of update calls.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

// Feeds a BLAKE2b-512 digest; `feed` calls `update` with each piece of the message.
template <class Feed>
std::expected<std::array<std::uint8_t, 64>, std::string> blake2b512(Feed feed) {
  MdContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
    return std::unexpected(std::string(kDigestFailed));
  // Lets feed add bytes without seeing the context; false on an OpenSSL failure, which feed must
  // turn into its own error.
  auto update = [&](const void* data, std::size_t size) { return EVP_DigestUpdate(ctx.get(), data, size) == 1; };
  if (auto fed = feed(update); !fed) return std::unexpected(fed.error());
  std::array<std::uint8_t, 64> digest{};
  unsigned int size = 0;
  // A shorter result would leave zero bytes in the array, so any size but 64 fails.
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
    return std::unexpected(std::string(kDigestFailed));
  return digest;
}

std::expected<void, std::string> check_key(const PublicKey& key, const Signature& sig) {
  // Checked before any cryptography so another key's signature gets its own message; a matching id
  // proves nothing by itself, as check_signed still verifies.
  if (sig.key_id != key.key_id) return std::unexpected(std::string("the signature was made with another key"));
  return {};
}

// The signature over what was signed, then the global one over it and the comment.
std::expected<void, std::string> check_signed(const PublicKey& key, const Signature& sig,
                                              std::span<const std::uint8_t> signed_bytes) {
  if (!ed25519_verify(key, sig.signature, signed_bytes))
    return std::unexpected(std::string("the signature does not match the downloaded file"));
  // The global signature covers the 64 signature bytes followed by the trusted comment, so an
  // edited comment fails even when the file still matches.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!ed25519_verify(key, sig.global_signature, global))
    return std::unexpected(std::string("the signature's trusted comment does not match its signature"));
  return {};
}

}  // namespace

std::expected<void, std::string> verify(const PublicKey& key, const Signature& sig,
                                        std::span<const std::uint8_t> message) {
  if (auto ok = check_key(key, sig); !ok) return ok;
  // Prehashed signatures cover the 64-byte BLAKE2b-512 digest, which is what check_signed gets
  // below instead of the message.
  if (sig.algorithm == Algorithm::Legacy) return check_signed(key, sig, message);
  auto digest = blake2b512([&](auto update) -> std::expected<void, std::string> {
    if (!update(message.data(), message.size())) return std::unexpected(std::string(kDigestFailed));
    return {};
  });
  if (!digest) return std::unexpected(digest.error());
  return check_signed(key, sig, *digest);
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                             const std::filesystem::path& file) {
  if (auto ok = check_key(key, sig); !ok) return ok;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("the downloaded file could not be read: " + file.string());
  const std::string unreadable = "the downloaded file could not be read: " + file.string();
  if (sig.algorithm == Algorithm::Legacy) {
    // Ed25519 signs the whole message at once; downloads are size-capped.
    std::vector<std::uint8_t> message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // End of file sets failbit, not badbit, so only a real read error stops here.
    if (in.bad()) return std::unexpected(unreadable);
    return check_signed(key, sig, message);
  }
  auto digest = blake2b512([&](auto update) -> std::expected<void, std::string> {
    std::array<char, 64 * 1024> buffer;
    // The last read reaches end of file with fewer bytes, which gcount still reports and which are
    // hashed before the loop ends; 200000 bytes take three full 65536-byte reads and one of 3392.
    while (in) {
      in.read(buffer.data(), buffer.size());
      if (in.gcount() > 0 && !update(buffer.data(), static_cast<std::size_t>(in.gcount())))
        return std::unexpected(std::string(kDigestFailed));
    }
    if (in.bad()) return std::unexpected(unreadable);
    return {};
  });
  if (!digest) return std::unexpected(digest.error());
  return check_signed(key, sig, *digest);
}

}  // namespace minisign
