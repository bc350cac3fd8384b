#pragma once
// The HTTP plug-in's four commands granted to the window "main" as the app
// grants them: fetch with a URL scope, the other three without.
#include <string>
#include <vector>

#include "webview/acl.hpp"

namespace webview::plugins::http::testing {

inline acl::CommandGrant main_grant(std::optional<std::uint64_t> scope = std::nullopt) {
  acl::CommandGrant grant;
  grant.scope_id = scope;
  grant.windows.push_back(acl::Pattern::compile("main").value());
  return grant;
}

inline void grant_http(acl::CommandAuthority& authority, const std::vector<std::string>& url_patterns) {
  authority.allowed_commands["plugin:http|fetch"] = {main_grant(1)};
  for (const char* name : {"fetch_send", "fetch_read_body", "fetch_cancel"})
    authority.allowed_commands[std::string("plugin:http|") + name] = {main_grant()};
  for (const std::string& pattern : url_patterns) authority.command_scopes[1].allow.push_back(Json{{"url", pattern}});
}

}  // namespace webview::plugins::http::testing
