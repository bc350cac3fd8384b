#include "context/perfect_hash_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "config/asset_table/table_plan.hpp"

namespace tessavondri {
namespace {

constexpr std::uint64_t kBuildHashKey = 0xb33780d1db3dcb27ULL;

// The shape of the shipped table: 32 pairs, 160 entries, "/index.html" in slot 114.
class ShippedShape : public ::testing::Test {
 protected:
  ShippedShape() {
    displacements.fill({0, 0});
    displacements[8] = {0, 22};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {"/filler", static_cast<int>(i)};
    entries[114] = {"/index.html", 114};
  }
  PerfectHashMap<int> map() const { return {kBuildHashKey, displacements, entries}; }

  std::array<Displacement, 32> displacements;
  std::array<MapEntry<int>, 160> entries;
};

TEST_F(ShippedShape, IndexPageSelectsPairEightAndSlot114) {
  const KeyHashes h = key_hashes(kBuildHashKey, "/index.html");
  EXPECT_EQ(h.g % 32, 8u);
  EXPECT_EQ(displaced_slot(h, {0, 22}, 160), 114u);

  const int* found = map().find("/index.html");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, 114);
}

TEST_F(ShippedShape, OnlyTheOneSlotIsTried) {
  displacements[8] = {0, 23};  // now points at slot 115
  EXPECT_EQ(map().find("/index.html"), nullptr);
  entries[115] = {"/index.html", 115};
  ASSERT_NE(map().find("/index.html"), nullptr);
  EXPECT_EQ(*map().find("/index.html"), 115);
}

// Each near miss finds the stored "/index.html" in exactly the slot it hashes
// to, and must still not match it.
TEST_F(ShippedShape, KeysCompareExactly) {
  const std::string_view near_misses[] = {"/Index.html", "/index.htm", "/index.html/", "index.html",
                                          std::string_view("/index.html\0", 12)};
  for (const std::string_view key : near_misses) {
    const auto saved = entries;
    const auto slot = map().slot_of(key);
    ASSERT_TRUE(slot);
    entries[*slot] = {"/index.html", -1};
    EXPECT_EQ(map().find(key), nullptr) << key;
    entries = saved;
  }
}

TEST(PerfectHashMap, WithoutPairsFindsNothing) {
  const std::array<MapEntry<int>, 1> entries{{{"/index.html", 1}}};
  const PerfectHashMap<int> map{kBuildHashKey, {}, entries};
  EXPECT_EQ(map.find("/index.html"), nullptr);
  EXPECT_EQ(PerfectHashMap<int>{}.find(""), nullptr);
}

// In a planned map every slot holds a key, so an absent key always lands on
// another key's slot and must still not be found.
TEST(PerfectHashMap, AbsentKeyOnAnOccupiedSlotIsNotFound) {
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("/page-" + std::to_string(i) + ".html");
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const auto plan = asset_build::plan_table(views);
  ASSERT_TRUE(plan) << plan.error();

  std::vector<MapEntry<std::size_t>> entries;
  for (const std::size_t k : plan->slot_to_key) entries.push_back({views[k], k});
  const PerfectHashMap<std::size_t> map{plan->hash_key, plan->displacements, entries};

  for (std::size_t k = 0; k < views.size(); ++k) {
    const std::size_t* found = map.find(views[k]);
    ASSERT_NE(found, nullptr) << views[k];
    EXPECT_EQ(*found, k);
  }
  for (const char* absent : {"/page-40.html", "/Page-1.html", "/page-1", ""}) {
    const auto slot = map.slot_of(absent);
    ASSERT_TRUE(slot.has_value());
    EXPECT_NE(entries[*slot].key, absent);
    EXPECT_EQ(map.find(absent), nullptr) << absent;
  }
}

}  // namespace
}  // namespace tessavondri
