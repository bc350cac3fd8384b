#pragma once
// Small apps on the headless backend, for the tests of the framework, its
// plug-ins and the programs built on it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"

namespace webview::testing {

using Files = std::map<std::string, std::string, std::less<>>;

class MapProvider final : public AssetProvider {
 public:
  explicit MapProvider(Files files) : files_(std::move(files)) {}
  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override;
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override { return {}; }

 private:
  Files files_;
};

// The app `identifier` with `windows`, serving `files`.
GeneratedContext context_with(std::vector<WindowConfig> windows, std::string identifier, Files files = {});

// One default window and a start page.
GeneratedContext small_context();

// Grants each of `commands` to the window "main" for the app's own pages.
acl::CommandAuthority granting(const std::vector<std::string>& commands);

// Builds `builder` with `context` on a headless loop thread; throws when the
// app cannot be built.
std::unique_ptr<headless::RunningApp> start(
    Builder& builder, GeneratedContext context,
    std::shared_ptr<headless::HeadlessBackend> backend = std::make_shared<headless::HeadlessBackend>());

}  // namespace webview::testing
