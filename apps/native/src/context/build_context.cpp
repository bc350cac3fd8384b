/*
 * Fills each part of the generated context from built-in values in turn. The embedded files and
 * script digests become an AssetTable, and the icon pixels are paired with their side length,
 * given twice as width and height.
 */
#include "context/build_context.hpp"

#include <memory>

#include "config/authority/command_authority.hpp"
#include "config/app_config.hpp"
#include "config/window_icon.hpp"
#include "context/asset_table.hpp"
#include "context/embedded_assets.hpp"
#include "context/product_info.hpp"
#include "webview/api_scripts.hpp"

namespace tessavondri {

webview::GeneratedContext build_context() {
  webview::GeneratedContext context;
  context.config = build_config();
  context.product_info = build_product_info();

  const EmbeddedAssets embedded = embedded_assets();
  // No page carries digests of its own; the empty map shares the files' hash key.
  const PerfectHashMap<PageDigests> page_digests{embedded.files.hash_key, {}, {}};
  // The context owns the provider through this unique_ptr; the spans it holds point into the
  // embedded constant data.
  context.assets = std::make_unique<AssetTable>(embedded.files, embedded.script_digests, page_digests);

  context.window_icon = {window_icon_pixels(), kWindowIconSide, kWindowIconSide};
  context.command_authority = build_command_authority();
  context.global_api_scripts = webview::global_api_scripts();
  return context;
}

}  // namespace tessavondri
