#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/perfect_hash_map.hpp"

namespace tessavondri::asset_build {

// About one displacement pair per this many keys.
inline constexpr std::size_t kKeysPerPair = 5;

struct TablePlan {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slot_to_key;  // index into the planned keys, one per slot
};

// A hash key and displacement pairs with which every key finds itself in a
// slot of its own. Deterministic: the same keys always give the same plan.
std::expected<TablePlan, std::string> plan_table(std::span<const std::string_view> keys);

}  // namespace tessavondri::asset_build
