/*
 * Tests the build-time asset steps: reading a web output folder into keyed files, fingerprinting
 * it, planning the slot table, Brotli packing and script digests. The GeneratedTree fixture writes
 * a tree into a temporary folder and records each file in expected under its slash-prefixed key,
 * so tests compare the packer's view with what was written. Packed results are read back through
 * PackedTableView, which gives both the raw slot map and an AssetTable for lookups.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "config/asset_table/packed_table.hpp"
#include "config/asset_table/source_tree.hpp"
#include "config/asset_table/table_plan.hpp"
#include "packed_table_view.hpp"
#include "system/testing/temp_dir.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;
using asset_build::SourceFile;

// A web build output on disk: a few hundred files in nested folders, a hidden
// folder, names with brackets, spaces and non-ASCII letters, an empty file and
// files larger than the decoder's 4 KiB buffers.
class GeneratedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed makes the incompressible contents the same on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
      std::string path;
      switch (i % 6) {
        case 0: path = "page-" + std::to_string(i) + ".html"; break;
        case 1: path = "_next/static/chunks/" + std::to_string(i) + "-0123456789abcdef.js"; break;
        case 2: path = "_next/static/chunks/app/(dashboard)/route " + std::to_string(i) + "/page.js"; break;
        case 3: path = "assets/caf\xC3\xA9-" + std::to_string(i) + ".txt"; break;
        case 4: path = "settings/" + std::to_string(i) + ".html"; break;
        case 5: path = "media/" + std::to_string(i) + ".bin"; break;
      }
      std::string content;
      if (i % 6 == 5) {
        // Three 4 KiB buffers plus i bytes, e.g. 12293 bytes for i = 5, so decoding crosses buffer
        // boundaries at varying offsets.
        content.resize(3 * 4096 + static_cast<std::size_t>(i));  // incompressible
        for (char& c : content) c = static_cast<char>(random());
      } else {
        // File i gets i lines, so page-0.html is written empty as well.
        for (int line = 0; line < i; ++line) content += "line " + std::to_string(line) + " of " + path + "\n";
      }
      add(path, content);
    }
    add(".well-known/apple-app-site-association", "{}");
    add("empty.txt", "");
  }

  void add(const std::string& path, const std::string& content) {
    const fs::path file = root / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    // Keys are the relative path with a leading slash, and a later add() of the same path
    // overwrites the expected content.
    expected["/" + path] = content;
  }

  // scratch must stay declared before root, since members initialise in declaration order and root
  // reads scratch.path().
  sys::testing::TempDir scratch{"tv-asset-tree"};
  const fs::path root = scratch.path();
  std::map<std::string, std::string> expected;  // key -> content
};

TEST_F(GeneratedTree, ReadsEveryFileUnderItsKey) {
  const auto files = asset_build::read_source_tree(root);
  ASSERT_TRUE(files) << files.error();
  std::map<std::string, std::string> read;
  for (const auto& f : *files) read[f.key] = std::string(f.content.begin(), f.content.end());
  EXPECT_EQ(read, expected);
}

// The build packs again exactly when this changes.
TEST_F(GeneratedTree, FingerprintChangesWithEveryChangeOfTheFolderAndOnlyThen) {
  const auto fingerprint = [&] { return asset_build::fingerprint_source_tree(root).value(); };
  std::string last = fingerprint();
  EXPECT_EQ(fingerprint(), last) << "an unchanged folder";
  // Each change must move the fingerprint: a new file, an empty file renamed, new content in that
  // renamed file, its removal, and page-0.html touched five seconds later with its bytes
  // unchanged, so modification times count too.
  const std::function<void()> changes[] = {
      [&] { add("new;[file] @X@.js", "x"); },
      [&] { fs::rename(root / "empty.txt", root / "renamed.txt"); },
      [&] { add("renamed.txt", "now longer"); },
      [&] { fs::remove(root / "renamed.txt"); },
      [&] { fs::last_write_time(root / "page-0.html", fs::last_write_time(root / "page-0.html") + std::chrono::seconds(5)); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    const std::string now = fingerprint();
    EXPECT_NE(now, last) << "change " << i;
    last = now;
  }
}

TEST_F(GeneratedTree, EveryPathSitsInItsOwnSlotAndUnpacksToItsContent) {
  auto files = asset_build::read_source_tree(root);
  ASSERT_TRUE(files) << files.error();
  const testing::PackedTableView view(testing::pack(std::move(*files)));
  const auto map = view.files();
  // One displacement per five keys, rounded up: the 300 generated files plus the two extra ones
  // give (302 + 4) / 5 = 61.
  EXPECT_EQ(map.displacements.size(), (expected.size() + 4) / 5);
  ASSERT_EQ(map.entries.size(), expected.size());

  std::set<std::string> placed;
  for (std::size_t slot = 0; slot < map.entries.size(); ++slot) {
    const std::string_view key = map.entries[slot].key;
    // Each key must hash back to the very slot it occupies, and the set below catches any key
    // placed twice.
    EXPECT_EQ(map.slot_of(key), slot) << key;
    placed.emplace(key);
  }
  EXPECT_EQ(placed.size(), expected.size());

  const AssetTable table = view.table();
  for (const auto& [key, content] : expected) {
    const auto unpacked = table.find_asset(key);
    ASSERT_TRUE(unpacked) << key;
    EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), content) << key;
  }
}

TEST_F(GeneratedTree, DigestsEveryScriptAndNothingElse) {
  auto files = asset_build::read_source_tree(root);
  ASSERT_TRUE(files) << files.error();
  const auto packed = testing::pack(std::move(*files));

  // A multiset, so the number of digests must match the number of scripts and not only the
  // distinct values.
  std::multiset<std::string> want;
  for (const auto& [key, content] : expected) {
    if (key.ends_with(".js")) want.insert(asset_build::script_digest(testing::bytes_of(content)));
  }
  EXPECT_EQ(std::multiset<std::string>(packed.script_digests.begin(), packed.script_digests.end()), want);
}

TEST(ScriptDigest, IsTheQuotedBase64OfSha256) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
  };
  for (const auto& [content, digest] : cases) {
    EXPECT_EQ(asset_build::script_digest(testing::bytes_of(content)), digest);
    // A SHA-256 is 32 bytes, whose Base64 is 44 characters; with the 8-character prefix and the
    // closing quote that makes 53.
    EXPECT_EQ(digest.size(), 53u);
  }
}

TEST(BrotliPack, WritesA22BitWindow) {
  const auto stream = asset_build::brotli_pack(testing::bytes_of("console.log('stand-in');\n"));
  ASSERT_TRUE(stream && !stream->empty());
  // The stream header: a set first bit, then 3 bits n with WBITS = 17 + n.
  EXPECT_EQ((*stream)[0] & 0x0f, 0x01 | (5 << 1));
}

TEST(PlanTable, RefusesWhatCannotBeATable) {
  const std::vector<std::string_view> empty;
  // An empty key list and a list with a repeated key both yield no plan.
  EXPECT_FALSE(asset_build::plan_table(empty));
  const std::vector<std::string_view> twice = {"/a.html", "/b.html", "/a.html"};
  EXPECT_FALSE(asset_build::plan_table(twice));
}

TEST(PlanTable, SameKeysGiveTheSamePlan) {
  const std::vector<std::string_view> keys = {"/index.html", "/404.html", "/sw.js", "/settings.html"};
  const auto first = asset_build::plan_table(keys);
  const auto second = asset_build::plan_table(keys);
  ASSERT_TRUE(first && second);
  // Planning must be deterministic, since the plan fixes which key sits in each slot.
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->slot_to_key, second->slot_to_key);
}

TEST(ReadSourceTree, MissingFolderIsAnError) {
  const auto files = asset_build::read_source_tree("/nonexistent/tv-web-out");
  ASSERT_FALSE(files);
  // The error text names the folder that could not be read.
  EXPECT_NE(files.error().find("/nonexistent/tv-web-out"), std::string::npos);
}

}  // namespace
}  // namespace tessavondri
