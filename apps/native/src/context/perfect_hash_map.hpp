#pragma once
// A constant map whose keys each sit in the one slot their hash points to.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessavondri {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three 32-bit parts of a key's hash that pick its displacement pair and slot.
struct KeyHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

KeyHashes key_hashes(std::uint64_t hash_key, std::string_view key);

// Sum and product wrap at 32 bits before the reduction, as the builder assumes.
constexpr std::uint32_t displaced_slot(const KeyHashes& h, Displacement d, std::uint32_t entry_count) {
  return (d.d2 + h.f1 * d.d1 + h.f2) % entry_count;
}

template <class Value>
struct MapEntry {
  std::string_view key;
  Value value;
};

template <class Value>
struct PerfectHashMap {
  std::uint64_t hash_key = 0;  // second SipHash key; the first is 0
  std::span<const Displacement> displacements;
  std::span<const MapEntry<Value>> entries;

  // The slot `key` hashes to; nothing for a map without pairs or entries.
  std::optional<std::size_t> slot_of(std::string_view key) const {
    if (displacements.empty() || entries.empty()) return std::nullopt;
    const KeyHashes h = key_hashes(hash_key, key);
    const Displacement d = displacements[h.g % displacements.size()];
    return displaced_slot(h, d, static_cast<std::uint32_t>(entries.size()));
  }

  // Exact, case-sensitive match in that one slot; no other slot is tried.
  const Value* find(std::string_view key) const {
    const auto slot = slot_of(key);
    if (!slot) return nullptr;
    const MapEntry<Value>& entry = entries[*slot];
    return entry.key == key ? &entry.value : nullptr;
  }
};

}  // namespace tessavondri
