/*
 * Reads a four-line minisign signature file. The lines are an untrusted comment, a Base64 line of
 * 74 bytes (2 algorithm bytes, an 8-byte key id and a 64-byte signature), a "trusted comment: "
 * line, and a Base64 line holding the 64-byte global signature. from_base64 decodes an outer
 * Base64 layer first.
 */
#include <algorithm>

#include "base64.hpp"
#include "minisign/minisign.hpp"

namespace minisign {

std::expected<Signature, std::string> Signature::parse(std::string_view file_text) {
  const std::string_view bad = "the signature is not a minisign signature";
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (!detail::line_at(file_text, 0).starts_with("untrusted comment:")) return std::unexpected(std::string(bad));
  auto raw = detail::base64_decode(detail::line_at(file_text, 1));
  if (!raw || raw->size() != 74) return std::unexpected(std::string(bad));
  Signature sig;
  // "Ed" marks a legacy signature and "ED" a prehashed one. Any other prefix gets its own error
  // text, separate from the malformed-file one.
  if (raw->starts_with("Ed")) sig.algorithm = Algorithm::Legacy;
  else if (raw->starts_with("ED")) sig.algorithm = Algorithm::Prehashed;
  else return std::unexpected(std::string("the signature uses an unknown algorithm"));
  std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, sig.signature.begin());

  const std::string_view comment = detail::line_at(file_text, 2);
  if (!comment.starts_with(kTrusted)) return std::unexpected(std::string(bad));
  // The comment is stored without its prefix. line_at has already removed any "\r", so the stored
  // text is exactly what the global signature must cover.
  sig.trusted_comment = comment.substr(kTrusted.size());
  auto global = detail::base64_decode(detail::line_at(file_text, 3));
  if (!global || global->size() != 64) return std::unexpected(std::string(bad));
  std::copy_n(global->begin(), 64, sig.global_signature.begin());
  return sig;
}

std::expected<Signature, std::string> Signature::from_base64(std::string_view encoded) {
  auto text = detail::base64_decode(encoded);
  if (!text) return std::unexpected(std::string("the signature is not Base64 text"));
  return parse(*text);
}

}  // namespace minisign
