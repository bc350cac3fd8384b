/*
 * Describes the product and its window icon, and gathers the configuration, product info, asset
 * provider, icon, resolved command authority and global API scripts into one move-only
 * GeneratedContext that Builder::build takes.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview/acl.hpp"
#include "webview/assets.hpp"
#include "webview/config.hpp"
#include "webview/semver.hpp"

namespace webview {

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct RgbaImage {
  // Four bytes per pixel, so a 2 by 2 icon spans 16 bytes; the span does not own them, so they
  // must outlive the image.
  std::span<const std::uint8_t> pixels;  // rows top first, R G B A
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Everything the app knows before it runs. Moved, never copied.
struct GeneratedContext {
  Config config;
  ProductInfo product_info;
  // Sole owner of the provider, which is why the context can only be moved.
  std::unique_ptr<AssetProvider> assets;
  RgbaImage window_icon;
  acl::CommandAuthority command_authority;
  std::vector<std::string_view> global_api_scripts;

  GeneratedContext() = default;
  GeneratedContext(GeneratedContext&&) = default;
  GeneratedContext& operator=(GeneratedContext&&) = default;
  GeneratedContext(const GeneratedContext&) = delete;
  GeneratedContext& operator=(const GeneratedContext&) = delete;
};

}  // namespace webview
