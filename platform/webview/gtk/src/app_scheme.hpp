#pragma once
// Serves the app's own origin to WebKit from the host's assets.
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "webview/backend.hpp"

namespace webview::gtk {

// Lets request threads reach the host until the backend, on its way out,
// closes the gate.
class HostGate {
 public:
  explicit HostGate(BackendHost& host) : host_(&host) {}

  // The host's answer, or nothing once the gate is closed.
  std::optional<std::expected<ServedAsset, std::string>> serve(std::string_view path) const {
    std::shared_lock lock(mutex_);
    if (!host_) return std::nullopt;
    return host_->serve(path);
  }

  // Waits for the requests being served; later ones no longer reach the host.
  void close() {
    std::unique_lock lock(mutex_);
    host_ = nullptr;
  }

 private:
  mutable std::shared_mutex mutex_;
  BackendHost* host_;
};

// Registers the app scheme on `context` as a secure, CORS-enabled origin.
// Requests are resolved on threads of their own and finished on the main
// thread, so big files never hold up the loop and busy commands never hold
// up the page.
std::shared_ptr<HostGate> register_app_scheme(WebKitWebContext* context, BackendHost& host);

}  // namespace webview::gtk
