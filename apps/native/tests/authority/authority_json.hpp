/*
 * Flattens a CommandAuthority into nested JSON. Each command key maps to a list of grant objects,
 * command scopes become an array of ids with their lists, and global scopes sit under their
 * plug-in name. "gated" carries app_commands_gated.
 */
#pragma once
// A command authority as JSON, so two tables compare field by field and a
// difference shows where it is.
#include "webview/acl.hpp"

namespace tessavondri::testing {

// A missing scope id and a local context both become JSON null, so a plain grant reads with null
// scope and null remote; window and webview patterns appear as their text.
inline webview::Json grants_json(const std::vector<webview::acl::CommandGrant>& grants) {
  using webview::Json;
  Json out = Json::array();
  for (const auto& grant : grants) {
    Json windows = Json::array(), webviews = Json::array();
    for (const auto& p : grant.windows) windows.push_back(p.text());
    for (const auto& p : grant.webviews) webviews.push_back(p.text());
    out.push_back({{"scope", grant.scope_id ? Json(*grant.scope_id) : Json()},
                   {"windows", windows},
                   {"webviews", webviews},
                   {"remote", grant.context.is_local() ? Json() : Json(grant.context.remote_url->text())}});
  }
  return out;
}

inline webview::Json scope_json(const webview::acl::ScopeLists& scope) {
  return {{"allow", scope.allow}, {"deny", scope.deny}};
}

inline webview::Json authority_json(const webview::acl::CommandAuthority& authority) {
  using webview::Json;
  Json out{{"allowed", Json::object()},
           {"denied", Json::object()},
           {"scopes", Json::array()},
           {"global", Json::object()},
           {"gated", authority.app_commands_gated}};
  for (const auto& [key, grants] : authority.allowed_commands) out["allowed"][key] = grants_json(grants);
  for (const auto& [key, grants] : authority.denied_commands) out["denied"][key] = grants_json(grants);
  // An array and not an object, because scope ids are numbers; it keeps the iteration order of
  // command_scopes.
  for (const auto& [id, scope] : authority.command_scopes)
    out["scopes"].push_back({{"id", id}, {"lists", scope_json(scope)}});
  for (const auto& [plugin, scope] : authority.global_scopes) out["global"][plugin] = scope_json(scope);
  return out;
}

}  // namespace tessavondri::testing
