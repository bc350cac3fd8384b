/*
 * Encodes bytes as unpadded base64url and decodes them back, using one 64-character alphabet and a
 * reverse table built at compile time.
 */
#include "system/base64url.hpp"

#include <array>

namespace sys {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// No alphabet index reaches 0xff, so that value marks every byte outside the alphabet in the
// reverse table.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_reverse_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kReverse = make_reverse_table();

}  // namespace

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four characters per three bytes, rounded up without padding: 1 byte reserves 2 and 4 bytes
  // reserve 6.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and two give three. For 'M' (0x4D) the first two 6-bit
  // groups are 19 and 16, so the output is TQ.
  if (rest == 1) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
  } else if (rest == 2) {
    std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64url_decode(std::string_view text) {
  // A length of 4n+1 leaves 6 bits after the last whole byte, which can never form a byte.
  if (text.size() % 4 == 1) return std::unexpected("dangling character at the end");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : text) {
    const std::uint8_t value = kReverse[static_cast<unsigned char>(c)];
    if (value == kInvalid) return std::unexpected("character outside the base64url alphabet");
    bits = (bits << 6) | value;
    bit_count += 6;
    // Once 8 bits are gathered, the top 8 go out and only the remainder is kept. Decoding TQ
    // gathers 1232 over 12 bits, emits 1232 >> 4 = 77 and keeps 0.
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }
  // Two or four bits may be left over; a canonical encoding leaves them zero.
  if (bits != 0) return std::unexpected("non-zero bits after the last byte");
  return out;
}

}  // namespace sys
