/*
 * Splits a trusted comment at tabs and reads its timestamp and version fields. Fields with other
 * names, or without a colon, are skipped. A malformed or repeated timestamp or version fails the
 * whole read.
 */
#include <algorithm>
#include <cctype>

#include "minisign/minisign.hpp"

namespace minisign {

std::expected<TrustedClaims, std::string> read_trusted_comment(std::string_view comment) {
  TrustedClaims claims;
  while (true) {
    const auto tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    const auto colon = field.find(':');
    const std::string_view name = field.substr(0, colon);
    // Only the first colon splits a field, so "version:1:2" yields the version "1:2".
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
    if (colon != std::string_view::npos && name == "timestamp") {
      // Allowing at most 18 digits keeps std::stoll below the int64 limit, which has 19 digits.
      // "timestamp:1765000000" reads as 1765000000, while "timestamp:" or "timestamp:-1" is
      // refused.
      const bool digits = !value.empty() && value.size() <= 18 &&
                          std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
      if (!digits) return std::unexpected("the signature's trusted comment has an unreadable timestamp: " + std::string(value));
      if (claims.timestamp) return std::unexpected(std::string("the signature's trusted comment names two timestamps"));
      claims.timestamp = std::stoll(std::string(value));
    } else if (colon != std::string_view::npos && name == "version") {
      if (value.empty()) return std::unexpected(std::string("the signature's trusted comment names an empty version"));
      if (claims.version) return std::unexpected(std::string("the signature's trusted comment names two versions"));
      claims.version = std::string(value);
    }
    // A trailing tab leaves an empty last field, which is read and ignored.
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  return claims;
}

}  // namespace minisign
