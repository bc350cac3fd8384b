/*
 * Finds a perfect hash for the asset keys. plan_table rejects empty or repeated key lists, then
 * tries up to 64 hash keys from a fixed SplitMix64 sequence. For each one, try_hash_key splits the
 * keys into buckets of about five, then searches displacement pairs until all of a bucket's keys
 * land in free, distinct slots among n. The first hash key that places every bucket wins.
 */
#include "table_plan.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

namespace tessavondri::asset_build {
namespace {

constexpr int kHashKeyAttempts = 64;

// SplitMix64, so that every build tries the same sequence of hash keys.
std::uint64_t next_hash_key(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Hash, displace and compress: the largest buckets are placed first, each with
// the first pair (d1, d2) that puts all its keys into free, distinct slots.
std::optional<TablePlan> try_hash_key(std::uint64_t hash_key, std::span<const std::string_view> keys) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  // Rounds up, so 11 keys give (11 + 4) / 5 = 3 buckets, each owning one displacement pair.
  const std::size_t pair_count = (keys.size() + kKeysPerPair - 1) / kKeysPerPair;

  std::vector<KeyHashes> hashes;
  hashes.reserve(keys.size());
  for (const std::string_view key : keys) hashes.push_back(key_hashes(hash_key, key));

  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < keys.size(); ++i) buckets[hashes[i].g % pair_count].push_back(i);
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps equal-sized buckets in index order, so the search runs the same way on every
  // build.
  std::ranges::stable_sort(order, std::greater{}, [&](std::size_t b) { return buckets[b].size(); });

  TablePlan plan{hash_key, std::vector<Displacement>(pair_count, Displacement{0, 0}),
                 std::vector<std::size_t>(keys.size())};
  std::vector<bool> taken(keys.size(), false);
  // Stamping slots with the trial number catches two keys of one bucket landing on the same slot,
  // without clearing a set for every trial.
  std::vector<std::uint32_t> tried_in(keys.size(), 0);  // which trial last claimed a slot
  std::uint32_t trial = 0;
  std::vector<std::uint32_t> slots;

  for (const std::size_t b : order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++trial;
        slots.clear();
        for (const std::size_t k : bucket) {
          const std::uint32_t slot = displaced_slot(hashes[k], {d1, d2}, n);
          if (taken[slot] || tried_in[slot] == trial) break;
          tried_in[slot] = trial;
          slots.push_back(slot);
        }
        if (slots.size() != bucket.size()) continue;
        for (std::size_t i = 0; i < bucket.size(); ++i) {
          taken[slots[i]] = true;
          plan.slot_to_key[slots[i]] = bucket[i];
        }
        plan.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    // If no pair in the n by n range fits a bucket, this hash key is rejected and plan_table moves
    // on to the next one.
    if (!placed) return std::nullopt;
  }
  return plan;
}

}  // namespace

std::expected<TablePlan, std::string> plan_table(std::span<const std::string_view> keys) {
  if (keys.empty()) return std::unexpected("no files to store");
  if (std::unordered_set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return std::unexpected("the same key twice");
  }
  // The state starts at zero on every call, so the same keys always meet the same sequence of hash
  // keys.
  std::uint64_t state = 0;
  for (int attempt = 0; attempt < kHashKeyAttempts; ++attempt) {
    if (auto plan = try_hash_key(next_hash_key(state), keys)) return std::move(*plan);
  }
  return std::unexpected("no hash key places every key in a slot of its own");
}

}  // namespace tessavondri::asset_build
