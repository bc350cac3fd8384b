#pragma once
// The transport's environment: proxy variables and the certificate switch.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sentry {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment; an empty variable counts as unset.
std::optional<std::string> process_environment(std::string_view name);

// http: HTTP_PROXY, then http_proxy. https: HTTPS_PROXY, then https_proxy, then
// the http proxy. Nothing set means a direct connection.
std::optional<std::string> select_proxy(std::string_view scheme, const EnvironmentLookup& lookup);

// False only when SSL_VERIFY is "false" in any letter case.
bool tls_verification_enabled(const EnvironmentLookup& lookup);

}  // namespace sentry
