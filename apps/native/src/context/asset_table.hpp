#pragma once
// The web application as constant brotli streams, served through the
// framework's asset provider operations.
#include <cstdint>
#include <span>

#include "context/perfect_hash_map.hpp"
#include "webview/assets.hpp"

namespace tessavondri {

using StoredStream = std::span<const std::uint8_t>;
using PageDigests = std::span<const webview::ContentDigest>;

class AssetTable final : public webview::AssetProvider {
 public:
  AssetTable(PerfectHashMap<StoredStream> files, std::span<const webview::ContentDigest> script_digests,
             PerfectHashMap<PageDigests> page_digests)
      : files_(files), script_digests_(script_digests), page_digests_(page_digests) {}

  void prepare(webview::AppHandle&) override {}
  // Unpacks afresh on every call; a stream that does not decode answers nothing.
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override;
  // Every entry in slot order, with its stored (compressed) bytes.
  std::vector<webview::StoredAsset> list_assets() const override;
  // All script digests, then those stored for the page.
  std::vector<webview::ContentDigest> digests_for_page(std::string_view key) const override;

 private:
  PerfectHashMap<StoredStream> files_;
  std::span<const webview::ContentDigest> script_digests_;
  PerfectHashMap<PageDigests> page_digests_;
};

}  // namespace tessavondri
