#pragma once
// minisign public keys and signatures: Ed25519 over the message ("Ed") or over
// its BLAKE2b-512 digest ("ED"), plus a global signature over the trusted
// comment.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  // The text of a public-key file: an untrusted-comment line, then the key line.
  static std::expected<PublicKey, std::string> parse(std::string_view file_text);
  // The same file text, Base64-encoded as a whole (the form settings carry).
  static std::expected<PublicKey, std::string> from_base64(std::string_view encoded);
};

enum class Algorithm { Legacy, Prehashed };

struct Signature {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};

  // The text of a signature file: untrusted comment, signature line, trusted
  // comment, global signature line.
  static std::expected<Signature, std::string> parse(std::string_view file_text);
  static std::expected<Signature, std::string> from_base64(std::string_view encoded);
};

// What a trusted comment states: fields separated by tabs, each a name, ":"
// and a value. minisign writes "timestamp:<unix seconds>\tfile:<name>" (and
// "\thashed" for a prehashed signature) unless told otherwise; a signer may
// add "version:<version>". Other fields and text without ":" state nothing.
struct TrustedClaims {
  std::optional<std::int64_t> timestamp;
  std::optional<std::string> version;
};
std::expected<TrustedClaims, std::string> read_trusted_comment(std::string_view comment);

// Succeeds only when `signature` was made by `key` over `message` and its
// trusted comment is the one that was signed.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> message);

// The same for the content of a file; a prehashed signature streams it.
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             const std::filesystem::path& file);

}  // namespace minisign
