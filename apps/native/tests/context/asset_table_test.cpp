/*
 * Tests AssetTable lookups over a small packed site: damaged streams, unknown keys, listing,
 * per-page digests and concurrent unpacking. Each test packs small_site() through testing::pack
 * and reads it back through PackedTableView. Its table() gives the AssetTable under test and its
 * files() gives the raw slot map.
 */
#include "context/asset_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "config/asset_table/table_plan.hpp"
#include "packed_table_view.hpp"

namespace tessavondri {
namespace {

using testing::bytes_of;

constexpr std::string_view kStartPage = "<!DOCTYPE html><title>start</title>";
constexpr std::string_view kSettingsPage = "<!DOCTYPE html><title>settings</title>";

std::vector<asset_build::SourceFile> small_site() {
  return {{"/index.html", bytes_of(kStartPage)},
          {"/settings.html", bytes_of(kSettingsPage)},
          {"/app.js", bytes_of("document.title = 'x';")},
          {"/style.css", bytes_of("body{margin:0}")}};
}

// Returns a reference into packed, so a Damage applied through it changes the stream before the
// view takes ownership; throws if the key was never packed.
std::vector<std::uint8_t>& stream_of(asset_build::PackedTable& packed, std::string_view key) {
  for (auto& slot : packed.slots) {
    if (slot.key == key) return slot.stream;
  }
  throw std::logic_error("no such key");
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> apply;
};

// The test repacks the site for each entry, so every damage hits a fresh stream and damages never
// add up.
const Damage kDamages[] = {
    {"truncated", [](auto& s) { s.resize(s.size() / 2); }},
    {"empty", [](auto& s) { s.clear(); }},
    {"last byte dropped", [](auto& s) { s.pop_back(); }},
    {"garbage", [](auto& s) { std::fill(s.begin(), s.end(), 0xff); }},
    {"header flipped", [](auto& s) { s[0] ^= 0xff; }},
};

TEST(AssetTable, DamagedStreamAnswersNothingAndTheResolverFallsBack) {
  for (const auto& damage : kDamages) {
    auto packed = testing::pack(small_site());
    damage.apply(stream_of(packed, "/settings.html"));
    const testing::PackedTableView view(std::move(packed));
    const AssetTable table = view.table();

    // A stream that fails to unpack counts as absent, so serve_app_request treats /settings as
    // unknown and answers with /index.html.
    EXPECT_FALSE(table.find_asset("/settings.html")) << damage.name;
    const auto served = webview::serve_app_request(table, "/settings", std::nullopt);
    ASSERT_TRUE(served) << damage.name;
    EXPECT_EQ(served->key, "/index.html") << damage.name;
    EXPECT_EQ(text_of(std::get<std::vector<std::uint8_t>>(served->body)), kStartPage) << damage.name;
  }
}

TEST(AssetTable, UnknownKeyAnswersNothing) {
  const testing::PackedTableView view(testing::pack(small_site()));
  const AssetTable table = view.table();
  // Lookups are exact: a different case, a missing leading slash, and the bare "/" or empty path
  // map to nothing at this level.
  for (const char* key : {"/missing.html", "/Index.html", "index.html", "/", ""}) {
    EXPECT_FALSE(table.find_asset(key)) << key;
  }
}

TEST(AssetTable, ListsStoredStreamsInSlotOrder) {
  const testing::PackedTableView view(testing::pack(small_site()));
  const auto files = view.files();
  const auto listed = view.table().list_assets();
  ASSERT_EQ(listed.size(), files.entries.size());
  for (std::size_t slot = 0; slot < listed.size(); ++slot) {
    EXPECT_EQ(listed[slot].path, files.entries[slot].key);
    // The stored bytes themselves, borrowed, not unpacked or copied.
    EXPECT_EQ(listed[slot].stored.data(), files.entries[slot].value.data());
    EXPECT_EQ(listed[slot].stored.size(), files.entries[slot].value.size());
  }
}

TEST(AssetTable, PageDigestsFollowTheScriptDigests) {
  const testing::PackedTableView view(testing::pack(small_site()));
  const std::array<webview::ContentDigest, 1> style = {{{webview::DigestKind::Style, "'sha256-style'"}}};
  const std::vector<std::string_view> pages = {"/index.html", "/settings.html"};
  const auto plan = asset_build::plan_table(pages);
  ASSERT_TRUE(plan);
  std::vector<MapEntry<PageDigests>> entries;
  // slot_to_key[slot] is the index into pages of the key planned for that slot, so entries comes
  // out in slot order.
  for (const std::size_t k : plan->slot_to_key) {
    entries.push_back({pages[k], pages[k] == "/settings.html" ? PageDigests(style) : PageDigests()});
  }
  const AssetTable table = view.table({plan->hash_key, plan->displacements, entries});

  const auto scripts_only = table.digests_for_page("/index.html");
  // A page with no entry of its own still gets the one script digest, and so does the unknown page
  // below.
  ASSERT_EQ(scripts_only.size(), 1u);
  EXPECT_EQ(scripts_only[0].kind, webview::DigestKind::Script);
  EXPECT_EQ(scripts_only[0].text, asset_build::script_digest(bytes_of("document.title = 'x';")));

  const auto with_page = table.digests_for_page("/settings.html");
  // Script digests come first, then the page's own style digest.
  ASSERT_EQ(with_page.size(), 2u);
  EXPECT_EQ(with_page[0].text, scripts_only[0].text);
  EXPECT_EQ(with_page[1].kind, webview::DigestKind::Style);
  EXPECT_EQ(with_page[1].text, "'sha256-style'");

  EXPECT_EQ(table.digests_for_page("/unknown.html").size(), 1u);
}

TEST(AssetTable, UnpacksOnManyThreadsAtOnce) {
  const testing::PackedTableView view(testing::pack(small_site()));
  const AssetTable table = view.table();
  std::vector<std::jthread> threads;
  std::array<int, 8> mismatches{};
  // Each thread counts into its own array element, so no counter is shared between threads.
  for (int& bad : mismatches) {
    threads.emplace_back([&table, &bad] {
      for (int round = 0; round < 50; ++round) {
        for (const auto& file : small_site()) {
          const auto unpacked = table.find_asset(file.key);
          if (!unpacked || *unpacked != file.content) ++bad;
        }
      }
    });
  }
  // Clearing destroys the jthreads, which joins each one before the counts are read.
  threads.clear();
  EXPECT_EQ(mismatches, (std::array<int, 8>{}));
}

}  // namespace
}  // namespace tessavondri
