/*
 * Decodes UTF-8 one code point at a time and re-encodes each one as a single UTF-16 unit or a
 * surrogate pair.
 */
#include "passkey/wide.hpp"

namespace tessavondri::passkey {
namespace {

constexpr char32_t kReplacement = 0xfffd;

// The code point starting at text[i], advancing i past it; malformed input
// gives the replacement character and advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  // Leads 0xc0, 0xc1 and anything above 0xf4 fall to the else branch. For "\xc3\xa9", c starts as
  // 0x03 and becomes 0xe9 after one continuation byte.
  if (lead >= 0xc2 && lead <= 0xdf) {
    extra = 1, c = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    extra = 2, c = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  if (i + extra > text.size()) return kReplacement;
  for (int k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0) != 0x80) return kReplacement;
    c = (c << 6) | (next & 0x3f);
  }
  // least rejects overlong forms: e0 80 80 decodes to 0, which is below 0x800. Surrogate code
  // points and values past 0x10ffff are refused as well.
  if (c < least || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return kReplacement;
  // i moves past the continuation bytes only on success, so after a bad sequence decoding resumes
  // at its second byte.
  i += extra;
  return c;
}

}  // namespace

WideString to_wide(std::string_view text) {
  WideString out;
  // Enough room for any input: each UTF-8 byte yields at most one UTF-16 unit.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (c < 0x10000) {
      out += static_cast<webauthn::WCHAR>(c);
    } else {
      // U+1F600 leaves 0xf600 after subtracting 0x10000, giving 0xd83d and then 0xde00.
      out += static_cast<webauthn::WCHAR>(0xd800 + ((c - 0x10000) >> 10));
      out += static_cast<webauthn::WCHAR>(0xdc00 + ((c - 0x10000) & 0x3ff));
    }
  }
  return out;
}

}  // namespace tessavondri::passkey
