/*
 * A test builds a GeneratedContext with small_context, whose assets come from an in-memory
 * MapProvider, optionally gets an authority from granting, then hands the context to start. start
 * runs the builder against a headless backend on its loop thread and throws if startup fails.
 */
#pragma once
// A small app on the headless backend for the framework's own tests.
#include <map>
#include <memory>

#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"

namespace webview::testing {

class MapProvider final : public AssetProvider {
 public:
  // std::less<> is a transparent comparator, so find_asset can look up a string_view key without
  // building a std::string.
  explicit MapProvider(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  void prepare(AppHandle&) override {}
  // Returns a byte copy of the stored text, or nullopt for an unknown key; keys match exactly,
  // such as "/index.html".
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override {
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

inline GeneratedContext small_context() {
  GeneratedContext context;
  context.config.identifier = "com.example.test";
  context.config.app.windows.push_back(WindowConfig{});
  context.assets = std::make_unique<MapProvider>(std::map<std::string, std::string, std::less<>>{
      {"/index.html", "<!doctype html><title>start</title>"}});
  return context;
}

// Grants each of `commands` to the window "main" for the app's own pages.
inline acl::CommandAuthority granting(const std::vector<std::string>& commands) {
  acl::CommandAuthority authority;
  for (const std::string& command : commands) {
    acl::CommandGrant grant;
    grant.windows.push_back(*acl::Pattern::compile("main"));
    authority.allowed_commands[command].push_back(std::move(grant));
  }
  return authority;
}

// Builds `builder` with `context` on a headless loop thread.
inline std::unique_ptr<headless::RunningApp> start(Builder& builder, GeneratedContext context,
                                                   std::shared_ptr<headless::HeadlessBackend> backend =
                                                       std::make_shared<headless::HeadlessBackend>()) {
  builder.backend(backend);
  // The context is moved into a shared_ptr so the build lambda can be copied while still carrying
  // it; the lambda holds builder by reference, so builder must outlive every call to it.
  auto shared = std::make_shared<GeneratedContext>(std::move(context));
  auto running = headless::RunningApp::start([&builder, shared] { return builder.build(std::move(*shared)); },
                                             backend);
  if (!running) throw std::runtime_error(running.error());
  return std::move(*running);
}

}  // namespace webview::testing
