/*
 * Reads proxy and certificate settings through an EnvironmentLookup; process_environment is the
 * lookup backed by getenv.
 */
#include "http_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace sentry {

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> select_proxy(std::string_view scheme, const EnvironmentLookup& lookup) {
  // The upper-case name wins; or_else runs the next lookup only when the previous one found
  // nothing.
  auto http = [&] { return lookup("HTTP_PROXY").or_else([&] { return lookup("http_proxy"); }); };
  if (scheme == "https") {
    return lookup("HTTPS_PROXY").or_else([&] { return lookup("https_proxy"); }).or_else(http);
  }
  return http();
}

bool tls_verification_enabled(const EnvironmentLookup& lookup) {
  auto value = lookup("SSL_VERIFY");
  if (!value) return true;
  // Lower-cased in place, so "FALSE" and "False" both turn verification off; any other value, e.g.
  // "0", leaves it on.
  std::ranges::transform(*value, value->begin(), [](unsigned char c) { return std::tolower(c); });
  return *value != "false";
}

}  // namespace sentry
