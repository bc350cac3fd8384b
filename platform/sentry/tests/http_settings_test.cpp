#include "http_settings.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

sentry::EnvironmentLookup lookup_in(const Variables& variables) {
  return [&variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

struct ProxyCase {
  Variables variables;
  const char* scheme;
  std::optional<std::string> proxy;
};

TEST(HttpSettings, ProxyFollowsTheSchemeOfTheDsn) {
  const ProxyCase cases[] = {
      {{}, "https", std::nullopt},
      {{{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:1"}}, "http", "http://upper:1"},
      {{{"http_proxy", "http://lower:1"}}, "http", "http://lower:1"},
      {{{"HTTPS_PROXY", "http://s-upper:1"}, {"https_proxy", "http://s-lower:1"}}, "https", "http://s-upper:1"},
      {{{"https_proxy", "http://s-lower:1"}, {"HTTP_PROXY", "http://plain:1"}}, "https", "http://s-lower:1"},
      {{{"HTTP_PROXY", "http://plain:1"}}, "https", "http://plain:1"},
      {{{"HTTPS_PROXY", "http://s-upper:1"}}, "http", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " with " + std::to_string(c.variables.size()) + " variables");
    EXPECT_EQ(sentry::select_proxy(c.scheme, lookup_in(c.variables)), c.proxy);
  }
}

TEST(HttpSettings, OnlyFalseTurnsCertificateChecksOff) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, true}, {"false", false}, {"False", false}, {"FALSE", false},
      {"0", true},          {"no", true},     {"true", true},
  };
  for (const auto& [value, verify] : cases) {
    Variables variables;
    if (value) variables["SSL_VERIFY"] = *value;
    EXPECT_EQ(sentry::tls_verification_enabled(lookup_in(variables)), verify) << value.value_or("unset");
  }
}

}  // namespace
