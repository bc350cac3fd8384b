/*
 * Decodes strict, padded Base64 through OpenSSL's EVP_DecodeBlock and picks single lines out of
 * multi-line text. The key and signature readers use both functions to pull the Base64 lines of
 * minisign files.
 */
#include "base64.hpp"

#include <openssl/evp.h>

namespace minisign::detail {

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  const std::string_view invalid = "the text is not valid Base64";
  // The 1 MiB cap keeps the size within the int that EVP_DecodeBlock takes.
  if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 20)) return std::unexpected(std::string(invalid));
  // EVP_DecodeBlock skips surrounding blanks; we accept none.
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return std::unexpected(std::string(invalid));
  // EVP_DecodeBlock writes 3 bytes per 4 characters and counts padding as zero bytes, so the
  // padding is cut off afterwards. For example, "QQ==" gives written 3 and padding 2, leaving 1
  // byte.
  std::string out(text.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::unexpected(std::string(invalid));
  std::size_t padding = 0;
  if (text.ends_with("==")) padding = 2;
  else if (text.ends_with('=')) padding = 1;
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

// Returns an empty view when the text has fewer lines than `index` needs. Only one trailing "\r"
// is removed.
std::string_view line_at(std::string_view text, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

}  // namespace minisign::detail
