/*
 * Test helpers that build a GeneratedContext served from an in-memory map of files, build ACL
 * grants limited to the window "main", and start a Builder on the headless backend. small_context
 * and granting produce what start consumes. start turns a failed start into an exception, so tests
 * need not check the result.
 */
#include "webview/testing/app.hpp"

#include <stdexcept>

namespace webview::testing {

std::optional<std::vector<std::uint8_t>> MapProvider::find_asset(std::string_view key) const {
  // The std::less<> comparator lets a string_view key be looked up without first building a
  // std::string.
  auto it = files_.find(key);
  if (it == files_.end()) return std::nullopt;
  // Each call returns a fresh byte copy of the stored text.
  return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

GeneratedContext context_with(std::vector<WindowConfig> windows, std::string identifier, Files files) {
  GeneratedContext context;
  context.config.identifier = std::move(identifier);
  context.config.app.windows = std::move(windows);
  context.assets = std::make_unique<MapProvider>(std::move(files));
  return context;
}

GeneratedContext small_context() {
  // One default window and a single "/index.html" page under a fixed test identifier.
  return context_with({WindowConfig{}}, "com.example.test", {{"/index.html", "<!doctype html><title>start</title>"}});
}

acl::CommandAuthority granting(const std::vector<std::string>& commands) {
  acl::CommandAuthority authority;
  for (const std::string& command : commands) {
    acl::CommandGrant grant;
    // Each command gets a single grant matching only the window named exactly "main", with no
    // webview pattern.
    grant.windows.push_back(*acl::Pattern::compile("main"));
    authority.allowed_commands[command].push_back(std::move(grant));
  }
  return authority;
}

std::unique_ptr<headless::RunningApp> start(Builder& builder, GeneratedContext context,
                                            std::shared_ptr<headless::HeadlessBackend> backend) {
  auto running = headless::RunningApp::start(builder, std::move(context), std::move(backend));
  // The error text from the headless start becomes the exception message.
  if (!running) throw std::runtime_error(running.error());
  return std::move(*running);
}

}  // namespace webview::testing
