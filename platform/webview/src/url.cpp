/*
 * Parses a URL with libcurl's URL API into a Url holding libcurl's normalised text, scheme, host,
 * path and an optional port. A CURLU handle owned through UrlDeleter is filled once from the
 * input. Each part is then copied out by take_part, which frees libcurl's buffer after copying.
 */
#include "webview/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace webview {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string take_part(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  // A part libcurl lacks or cannot return comes back as an empty string, so a URL with no host
  // leaves host empty.
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::expected<Url, std::string> Url::parse(std::string_view text) {
  const auto fail = [&] { return std::unexpected("invalid URL \"" + std::string(text) + "\""); };
  // The text goes to libcurl as a C string, where an embedded NUL would cut it short, so such
  // input is refused first.
  if (text.find('\0') != std::string_view::npos) return fail();
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return fail();
  const std::string owned(text);
  // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl cannot fetch, such as an app's own scheme,
  // still parse.
  if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return fail();
  Url url;
  url.text = take_part(handle.get(), CURLUPART_URL);
  url.scheme = take_part(handle.get(), CURLUPART_SCHEME);
  url.host = take_part(handle.get(), CURLUPART_HOST);
  url.path = take_part(handle.get(), CURLUPART_PATH);
  // An absent port leaves url.port unset. A port above 65535 fails the whole parse instead of
  // being truncated to 16 bits.
  if (auto port = take_part(handle.get(), CURLUPART_PORT); !port.empty()) {
    const unsigned long n = std::stoul(port);
    if (n > 65535) return fail();
    url.port = static_cast<std::uint16_t>(n);
  }
  return url;
}

}  // namespace webview
