#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview/json.hpp"

namespace webview::plugins::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as the page described it, checked and ready to send.
struct HttpRequest {
  std::string method;
  std::string url;  // normalised
  HeaderList headers;
  std::shared_ptr<const std::vector<std::uint8_t>> body;  // null: none
  // A body the page posted to the body channel, in place of `body`.
  std::optional<std::string> body_id;
  std::optional<std::uint64_t> connect_timeout_ms;
  std::uint64_t max_redirections = 20;
};

// Reads the page's clientConfig {method, url, headers, data, connectTimeout,
// maxRedirections}, where data is a list of bytes or the id of a body the
// page posted to the body channel; the URL's scope is checked and the body
// id resolved by the caller. Starts nothing.
std::expected<HttpRequest, std::string> read_client_config(const Json& config);

// Where a redirection leads, held to the first address's rules except the
// scope, which the caller checks: the normalised address, or an error naming
// it (without its credentials).
std::expected<std::string, std::string> redirect_target(std::string_view url);

}  // namespace webview::plugins::http
