/*
 * Turns the page's clientConfig JSON into an HttpRequest and refuses anything that can't be sent
 * as given. Methods and header names must be tokens, header values free of CR, LF and NUL, and the
 * URL parseable and without userinfo. Counts must be non-negative integers, and the body a list of
 * byte values or a body-channel id. Absent or null fields take defaults: GET, no headers, no body,
 * no connect timeout and 20 redirections. redirect_target applies the same URL rules to a
 * redirection's address.
 */
#include "http_request.hpp"

#include <algorithm>
#include <string_view>

#include "webview/url.hpp"

namespace webview::plugins::http {
namespace {

// A token as HTTP defines it, for methods and header names.
bool is_token(std::string_view text) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSymbols.find(c) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view text) {
  // The explicit length 3 keeps the NUL, where a plain literal would end.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Userinfo sits between "://" and the last "@" of the authority; npos when
// there is none.
std::pair<std::size_t, std::size_t> credentials_span(std::string_view normalised) {
  const auto start = normalised.find("://");
  if (start == std::string_view::npos) return {std::string_view::npos, 0};
  // With no "/", "?" or "#", the subtraction from npos wraps around, so substr takes the rest of
  // the text.
  const auto authority = normalised.substr(start + 3, normalised.find_first_of("/?#", start + 3) - (start + 3));
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return {std::string_view::npos, 0};
  return {start + 3, at + 1};
}

bool has_credentials(std::string_view normalised) { return credentials_span(normalised).first != std::string_view::npos; }

// Parsed JSON keeps non-negative integers unsigned; values built in code may
// hold them signed.
std::optional<std::uint64_t> non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // The signed value is read unsigned only after the sign check, so -1 is refused instead of
  // wrapping.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

std::expected<std::optional<std::uint64_t>, std::string> read_count(const Json& config, const char* key) {
  auto it = config.find(key);
  // Absent and null both mean unset, and the caller keeps its default.
  if (it == config.end() || it->is_null()) return std::nullopt;
  auto count = non_negative(*it);
  if (!count) return std::unexpected(std::string("clientConfig.") + key + " must be a non-negative integer");
  return count;
}

std::expected<HeaderList, std::string> read_headers(const Json& config) {
  HeaderList headers;
  auto it = config.find("headers");
  if (it == config.end() || it->is_null()) return headers;
  if (!it->is_array())
    return std::unexpected(std::string("clientConfig.headers must be a list of [name, value] pairs"));
  for (const Json& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return std::unexpected(std::string("clientConfig.headers must be a list of [name, value] pairs"));
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& value = pair[1].get_ref<const std::string&>();
    // Duplicate names are kept in order; nothing merges them.
    if (!is_token(name)) return std::unexpected("invalid header name: " + name);
    if (!is_header_value(value)) return std::unexpected("invalid value for header " + name);
    headers.emplace_back(name, value);
  }
  return headers;
}

std::expected<void, std::string> read_body(const Json& config, HttpRequest& request) {
  auto it = config.find("data");
  if (it == config.end() || it->is_null()) return {};
  const auto fail = [] {
    return std::unexpected(std::string("clientConfig.data must be a list of bytes, a body id or null"));
  };
  if (it->is_string()) {
    // A string is a body-channel id, which fetch resolves later.
    request.body_id = it->get<std::string>();
    return {};
  }
  if (!it->is_array()) return fail();
  auto body = std::make_shared<std::vector<std::uint8_t>>();
  body->reserve(it->size());
  for (const Json& byte : *it) {
    const auto value = non_negative(byte);
    // Each element must be from 0 to 255; a single 256 or -1 fails the whole body.
    if (!value || *value > 255) return fail();
    body->push_back(static_cast<std::uint8_t>(*value));
  }
  request.body = std::move(body);
  return {};
}

}  // namespace

std::expected<std::string, std::string> redirect_target(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return std::unexpected("a redirection to an invalid address was refused: " + parsed.error());
  if (const auto [at, length] = credentials_span(parsed->text); at != std::string_view::npos) {
    std::string shown = parsed->text;
    shown.erase(at, length);
    return std::unexpected("a redirection to a URL with credentials was refused: " + shown);
  }
  return std::move(parsed->text);
}

std::expected<HttpRequest, std::string> read_client_config(const Json& config) {
  if (!config.is_object()) return std::unexpected(std::string("clientConfig must be an object"));
  HttpRequest request;

  const auto method = config.find("method");
  request.method = "GET";
  if (method != config.end() && !method->is_null()) {
    if (!method->is_string() || !is_token(method->get_ref<const std::string&>()))
      return std::unexpected("invalid HTTP method: " +
                             (method->is_string() ? method->get<std::string>() : method->dump()));
    request.method = method->get<std::string>();
  }

  const auto url = config.find("url");
  if (url == config.end() || !url->is_string())
    return std::unexpected(std::string("clientConfig.url must be a string"));
  auto parsed = Url::parse(url->get_ref<const std::string&>());
  if (!parsed) return std::unexpected(parsed.error());
  if (has_credentials(parsed->text))
    return std::unexpected(std::string("a URL with credentials cannot be fetched; send them in a header"));
  request.url = std::move(parsed->text);

  auto headers = read_headers(config);
  if (!headers) return std::unexpected(headers.error());
  request.headers = std::move(*headers);
  // read_body writes either body or body_id straight into request.
  if (auto body = read_body(config, request); !body) return std::unexpected(body.error());
  auto timeout = read_count(config, "connectTimeout");
  if (!timeout) return std::unexpected(timeout.error());
  // When absent this stays unset, and a given 0 is accepted here.
  request.connect_timeout_ms = *timeout;
  auto redirections = read_count(config, "maxRedirections");
  if (!redirections) return std::unexpected(redirections.error());
  // The outer check asks only whether the field was given, so an explicit 0 is kept and only
  // absence leaves 20.
  if (*redirections) request.max_redirections = **redirections;
  return request;
}

}  // namespace webview::plugins::http
