/*
 * g and f1 are the high and low halves of the first hash word, and f2 is the low half of the
 * second.
 */
#include "context/perfect_hash_map.hpp"

#include "context/sip_hash.hpp"

namespace tessavondri {

KeyHashes key_hashes(std::uint64_t hash_key, std::string_view key) {
  const Hash128 h = sip_hash_1_3_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(h.lo >> 32), static_cast<std::uint32_t>(h.lo),
          static_cast<std::uint32_t>(h.hi)};
}

}  // namespace tessavondri
