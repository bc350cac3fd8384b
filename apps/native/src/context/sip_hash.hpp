#pragma once
// SipHash with its 128-bit output, for table lookups (not for secrets).
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessavondri {

struct Hash128 {
  std::uint64_t lo;  // the first output word
  std::uint64_t hi;  // the second output word

  friend bool operator==(const Hash128&, const Hash128&) = default;
};

namespace detail {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }
};

inline std::uint64_t load_le64(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

}  // namespace detail

// SipHash-c-d over `bytes` with the key (k0, k1), in its 128-bit form.
template <int CompressionRounds, int FinalRounds>
Hash128 sip_hash_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  detail::SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
                     k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) {
    const std::uint64_t m = detail::load_le64(bytes.data() + at);
    s.v3 ^= m;
    s.rounds(CompressionRounds);
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - whole));
  }
  s.v3 ^= last;
  s.rounds(CompressionRounds);
  s.v0 ^= last;

  s.v2 ^= 0xee;
  s.rounds(FinalRounds);
  const std::uint64_t lo = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.rounds(FinalRounds);
  const std::uint64_t hi = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {lo, hi};
}

// The variant the asset table hashes its paths with.
inline Hash128 sip_hash_1_3_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return sip_hash_128<1, 3>(k0, k1, bytes);
}

}  // namespace tessavondri
