#include "sentry/dsn.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "sentry/version.hpp"

namespace sentry {
namespace {

// True only for a non-empty run of ASCII digits, so an empty project id or port is refused.
bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::expected<Dsn, std::string> parse_dsn(std::string_view text) {
  // Every part ends up in the envelope address or the X-Sentry-Auth header,
  // where such a byte would split the address or end the header line.
  if (std::ranges::any_of(text, [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
    return std::unexpected("the DSN holds a space or a control character");
  Dsn dsn;
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected("the DSN has no scheme");
  // The scheme is compared case-insensitively: "HTTPS" is stored as "https".
  dsn.scheme = lower(text.substr(0, scheme_end));
  if (dsn.scheme != "http" && dsn.scheme != "https") {
    return std::unexpected("the DSN scheme is neither http nor https");
  }
  auto rest = text.substr(scheme_end + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) {
    return std::unexpected("the DSN carries a query or fragment");
  }

  const auto at = rest.find('@');
  const auto first_slash = rest.find('/');
  // An '@' after the first '/' belongs to the path, so it does not count as the key separator;
  // e.g. "h/a@b/1" has no key.
  if (at == std::string_view::npos || (first_slash != std::string_view::npos && at > first_slash)) {
    return std::unexpected("the DSN has no public key");
  }
  auto user = rest.substr(0, at);
  // An old-style "key:secret" user part: the secret is no longer used.
  dsn.public_key = std::string(user.substr(0, user.find(':')));
  // A user part of ":secret" leaves an empty key and is refused.
  if (dsn.public_key.empty()) return std::unexpected("the DSN has no public key");
  rest = rest.substr(at + 1);

  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::unexpected("the DSN has no project id");
  auto authority = rest.substr(0, slash);
  auto path = rest.substr(slash);  // begins with '/'

  std::string_view host = authority;
  std::optional<std::string_view> port;
  // Bracketed host: "[::1]:9000" gives host "[::1]" with its brackets kept and port "9000"; "[]"
  // (close at 1) is refused.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::unexpected("the DSN host is malformed");
    host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::unexpected("the DSN host is malformed");
      port = after.substr(1);
    }
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  const bool bracketed = host.starts_with('[');
  // Only unbracketed hosts are scanned for '@', brackets or spaces.
  if (host.empty() || (!bracketed && host.find_first_of("@[] ") != std::string_view::npos)) {
    return std::unexpected("the DSN has no valid host");
  }
  dsn.host = std::string(host);
  if (port) {
    unsigned value = 0;
    const auto* end = port->data() + port->size();
    const auto [stop, ec] = std::from_chars(port->data(), end, value);
    // The port must be wholly digits and within 1..65535: "0", "65536", "80x" and "" are all
    // refused.
    if (!all_digits(*port) || ec != std::errc{} || stop != end || value == 0 || value > 65535) {
      return std::unexpected("the DSN port is not a port number");
    }
    dsn.port = static_cast<std::uint16_t>(value);
  }

  // The last segment is the project id and everything before it the prefix: "/sentry/42" gives
  // prefix "/sentry" and id "42", while "/42" gives an empty prefix.
  const auto last = path.rfind('/');
  dsn.project_id = std::string(path.substr(last + 1));
  if (!all_digits(dsn.project_id)) return std::unexpected("the DSN project id is not a number");
  dsn.path_prefix = std::string(path.substr(0, last));
  // Doubled slashes anywhere in the path are refused, e.g. "//42" or "/a//42".
  if (path.find("//") != std::string_view::npos) return std::unexpected("the DSN path is malformed");
  return dsn;
}

std::string Dsn::envelope_url() const {
  std::string url = scheme + "://" + host;
  if (port != 0) url += ":" + std::to_string(port);
  return url + path_prefix + "/api/" + project_id + "/envelope/";
}

// Carries only the public key, under protocol version 7, and names the client by
// kSdkName/kSdkVersion.
std::string Dsn::auth_header() const {
  return "Sentry sentry_version=7, sentry_client=" + std::string(kSdkName) + "/" +
         std::string(kSdkVersion) + ", sentry_key=" + public_key;
}

std::string Dsn::to_string() const {
  std::string out = scheme + "://" + public_key + "@" + host;
  if (port != 0) out += ":" + std::to_string(port);
  return out + path_prefix + "/" + project_id;
}

}  // namespace sentry
