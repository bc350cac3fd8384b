#pragma once
// A Sentry DSN: where a project's events go and the public key they carry.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace sentry {

struct Dsn {
  std::string scheme;       // "http" or "https"
  std::string public_key;
  std::string host;         // as written, brackets kept for IPv6
  std::uint16_t port = 0;   // 0 when the DSN names none
  std::string path_prefix;  // "" or "/some/prefix"
  std::string project_id;   // decimal digits

  std::string envelope_url() const;
  // The X-Sentry-Auth header value (without the header name).
  std::string auth_header() const;
  // The DSN written back out, without any secret part.
  std::string to_string() const;
};

std::expected<Dsn, std::string> parse_dsn(std::string_view text);

}  // namespace sentry
