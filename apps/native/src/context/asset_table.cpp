/*
 * Implements the asset provider over three constant tables: a file is found by one perfect-hash
 * lookup and unpacked from brotli on demand, the listing hands out the stored bytes unchanged, and
 * a page's digests are the shared script digests followed by any the page has.
 */
#include "context/asset_table.hpp"

#include "context/brotli_unpack.hpp"

namespace tessavondri {

std::optional<std::vector<std::uint8_t>> AssetTable::find_asset(std::string_view key) const {
  const StoredStream* stream = files_.find(key);
  if (!stream) return std::nullopt;
  return brotli_unpack(*stream);
}

std::vector<webview::StoredAsset> AssetTable::list_assets() const {
  std::vector<webview::StoredAsset> assets;
  assets.reserve(files_.entries.size());
  for (const auto& entry : files_.entries) assets.push_back({entry.key, entry.value});
  return assets;
}

std::vector<webview::ContentDigest> AssetTable::digests_for_page(std::string_view key) const {
  std::vector<webview::ContentDigest> digests(script_digests_.begin(), script_digests_.end());
  // A page missing from the map just gets the script digests, and nothing marks the miss.
  if (const PageDigests* page = page_digests_.find(key)) digests.insert(digests.end(), page->begin(), page->end());
  return digests;
}

}  // namespace tessavondri
