/*
 * Helpers to run an app on the headless backend with no assets. `app_context` fills in the
 * identifier and windows and plugs in an asset provider that finds and lists nothing. `start_app`
 * hands the backend to the builder and runs the build on the app's own thread. It gives back the
 * running app or throws the start error.
 */
#pragma once
// A small app on the headless backend for these tests.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"

namespace tessavondri::testing {

// Every lookup misses and every listing is empty, and `prepare` does nothing.
struct NoAssets final : webview::AssetProvider {
  void prepare(webview::AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view) const override { return std::nullopt; }
  std::vector<webview::StoredAsset> list_assets() const override { return {}; }
  std::vector<webview::ContentDigest> digests_for_page(std::string_view) const override { return {}; }
};

inline webview::GeneratedContext app_context(std::vector<webview::WindowConfig> windows,
                                             std::string identifier = "com.example.setup") {
  webview::GeneratedContext context;
  context.config.identifier = std::move(identifier);
  context.config.app.windows = std::move(windows);
  context.assets = std::make_unique<NoAssets>();
  return context;
}

// Builds the app (running its set-up hook, if any) and runs its loop on a
// thread of its own.
inline std::unique_ptr<webview::headless::RunningApp> start_app(
    webview::Builder& builder, webview::GeneratedContext context,
    const std::shared_ptr<webview::headless::HeadlessBackend>& backend) {
  builder.backend(backend);
  // The context holds a `unique_ptr`, so it is moved into a `shared_ptr` to keep the build
  // lambda's captures copyable.
  auto shared = std::make_shared<webview::GeneratedContext>(std::move(context));
  // `builder` is captured by reference, so it must outlive the build this lambda runs.
  auto running = webview::headless::RunningApp::start([&builder, shared] { return builder.build(std::move(*shared)); },
                                                      backend);
  // A failed start becomes an exception carrying the error text, so a test cannot go on with no
  // app.
  if (!running) throw std::runtime_error(running.error());
  return std::move(*running);
}

}  // namespace tessavondri::testing
