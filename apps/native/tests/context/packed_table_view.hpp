#pragma once
// An AssetTable over a table that the build step packed in memory, so tests
// can check the build step and the run-time lookup together.
#include <stdexcept>
#include <vector>

#include "config/asset_table/packed_table.hpp"
#include "context/asset_table.hpp"

namespace tessavondri::testing {

class PackedTableView {
 public:
  explicit PackedTableView(asset_build::PackedTable packed) : packed_(std::move(packed)) {
    for (const auto& slot : packed_.slots) entries_.push_back({slot.key, slot.stream});
    for (const auto& text : packed_.script_digests) digests_.push_back({webview::DigestKind::Script, text});
  }
  PackedTableView(const PackedTableView&) = delete;
  PackedTableView& operator=(const PackedTableView&) = delete;

  PerfectHashMap<StoredStream> files() const { return {packed_.hash_key, packed_.displacements, entries_}; }

  AssetTable table(PerfectHashMap<PageDigests> page_digests = {}) const {
    return AssetTable(files(), digests_, page_digests);
  }

 private:
  asset_build::PackedTable packed_;
  std::vector<MapEntry<StoredStream>> entries_;
  std::vector<webview::ContentDigest> digests_;
};

// Packs in-memory files; fails the calling test when packing fails.
inline asset_build::PackedTable pack(std::vector<asset_build::SourceFile> files) {
  auto packed = asset_build::pack_table(std::move(files));
  if (!packed) throw std::runtime_error(packed.error());
  return std::move(*packed);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tessavondri::testing
