#pragma once
#include <optional>
#include <string>

namespace webview {

// Where the calling page came from: the app's own origin, or a remote address.
struct Origin {
  std::optional<std::string> remote_url;

  static Origin local() { return {}; }
  static Origin remote(std::string url) { return Origin{std::move(url)}; }
  bool is_local() const { return !remote_url.has_value(); }
};

}  // namespace webview
