#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http_request.hpp"
#include "webview/body_channel.hpp"
#include "webview/plugins/http.hpp"

namespace webview::plugins::http {

// Bodies are held in memory until the page reads them; larger ones fail.
inline constexpr std::size_t kMaxResponseBodyBytes = kMaxChannelBodyBytes;

struct HttpResponse {
  long status = 0;
  std::string status_text;  // the reason phrase; empty over HTTP/2
  HeaderList headers;       // of the final response, in the order received
  std::string url;          // after redirections
  std::vector<std::uint8_t> body;
};

inline constexpr std::string_view kCancelledText = "the request was cancelled";

// Whether a redirection may go to `url` (normalised, already held to the
// first address's own rules); the error is the page's text.
using AddressCheck = std::function<std::expected<void, std::string>(const std::string& url)>;

// Sends the request and waits for the whole response, following redirections
// hop by hop; blocks, so it runs on the blocking pool. Setting `cancelled`
// aborts it within about a second.
std::expected<HttpResponse, std::string> perform(const HttpRequest& request, const HttpLimits& limits,
                                                 const AddressCheck& admit, const std::atomic<bool>& cancelled);

}  // namespace webview::plugins::http
