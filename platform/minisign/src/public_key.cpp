/*
 * Reads a minisign public-key file: a first line starting with "untrusted comment:", then a Base64
 * line of exactly 42 bytes holding "Ed", an 8-byte key id and a 32-byte key. from_base64 decodes
 * the whole file first, then parses it the same way.
 */
#include <algorithm>

#include "base64.hpp"
#include "minisign/minisign.hpp"

namespace minisign {

std::expected<PublicKey, std::string> PublicKey::parse(std::string_view file_text) {
  const std::string_view bad = "the update public key is not a minisign public key";
  if (!detail::line_at(file_text, 0).starts_with("untrusted comment:")) return std::unexpected(std::string(bad));
  auto raw = detail::base64_decode(detail::line_at(file_text, 1));
  // Only "Ed" is accepted here, even though signatures may begin with "ED".
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) return std::unexpected(std::string(bad));
  PublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<PublicKey, std::string> PublicKey::from_base64(std::string_view encoded) {
  auto text = detail::base64_decode(encoded);
  if (!text) return std::unexpected(std::string("the update public key is not Base64 text"));
  return parse(*text);
}

}  // namespace minisign
