/*
 * Copies a byte string, keeping well-formed UTF-8 sequences unchanged and writing U+FFFD in place
 * of each byte that does not start one.
 */
#include "webview/utf8.hpp"

#include <cstdint>

namespace webview {

std::string to_valid_utf8(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = 0;
    std::uint32_t min = 0;
    // The lead byte fixes both the sequence length and the smallest code point that length may
    // encode. A continuation byte, or a byte 0xF8 or above, leaves len at 0 and is rejected.
    if (c < 0x80) len = 1;
    else if ((c & 0xE0) == 0xC0) len = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, min = 0x10000;
    bool ok = len > 0 && i + len <= in.size();
    std::uint32_t cp = len == 1 ? c : (len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07);
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(in[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // This refuses overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and
    // UTF-16 surrogates.
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      // Only one byte is skipped, so the bytes after it are examined again. E2 82 41 becomes two
      // U+FFFD followed by "A".
      ++i;
    }
  }
  return out;
}

}  // namespace webview
