#pragma once
// The asset table compiled into the program; its definition is generated from
// the web build output when the program is built.
#include <span>

#include "context/asset_table.hpp"

namespace tessavondri {

struct EmbeddedAssets {
  PerfectHashMap<StoredStream> files;
  std::span<const webview::ContentDigest> script_digests;
};

EmbeddedAssets embedded_assets();

}  // namespace tessavondri
