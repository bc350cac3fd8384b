/*
 * Decides which commands a page may invoke and which scope values a granted command may act on.
 * resolve_command_access filters the authority's deny and allow maps by command, window or webview
 * label, and origin; any applying deny wins. The allowed grants it returns feed scopes_for, which
 * collects their command scopes plus the plugin's global scope. scopes_admit then checks a value
 * against those lists through a url or path matcher. Identifiers and glob patterns are validated
 * when parsed or compiled.
 */
#include "webview/acl.hpp"

#include <fnmatch.h>

#include <algorithm>

namespace webview::acl {
namespace {

constexpr std::size_t kMaxIdentifierLength = 116;

// A component holds lowercase ASCII letters, digits and hyphens, with no hyphen at either end:
// "fs" and "allow-read" pass, while "Fs", "-x" and "" do not.
bool valid_component(std::string_view part) {
  if (part.empty() || part.front() == '-' || part.back() == '-') return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Local grants apply only to local origins; remote ones apply only to remote origins whose URL
// their remote_url matches.
bool context_matches(const ExecutionContext& context, const Origin& origin) {
  if (context.is_local()) return origin.is_local();
  return !origin.is_local() && context.remote_url->matches(*origin.remote_url);
}

bool any_matches(const std::vector<Pattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const Pattern& p) { return p.matches(label); });
}

// Returns pointers into the map's own grants, valid while the map is unchanged. A grant applies
// when its context fits the origin and any of its webview or window patterns matches the label.
std::vector<const CommandGrant*> applying(const CommandMap& map, std::string_view command,
                                          std::string_view window, std::string_view webview,
                                          const Origin& origin) {
  std::vector<const CommandGrant*> out;
  auto it = map.find(command);
  if (it == map.end()) return out;
  for (const auto& grant : it->second) {
    if (!context_matches(grant.context, origin)) continue;
    if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window)) out.push_back(&grant);
  }
  return out;
}

}  // namespace

std::expected<Identifier, std::string> Identifier::parse(std::string_view text) {
  const auto fail = [&] {
    return std::unexpected("invalid permission identifier \"" + std::string(text) + "\"");
  };
  if (text.empty() || text.size() > kMaxIdentifierLength) return fail();
  // At least one colon is needed; the position of the last one is kept with the text.
  const auto separator = text.rfind(':');
  if (separator == std::string_view::npos) return fail();
  std::string_view rest = text;
  // Every colon-separated part must be a valid component, so an empty part from a leading, doubled
  // or trailing colon fails. "core:window:allow-close" splits into three valid parts and keeps
  // separator 11.
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (!valid_component(rest.substr(0, colon))) return fail();
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
    if (rest.empty()) return fail();
  }
  return Identifier(std::string(text), separator);
}

std::expected<Pattern, std::string> Pattern::compile(std::string_view glob) {
  if (glob.empty()) return std::unexpected(std::string("empty glob pattern"));
  // NUL is refused because the pattern reaches fnmatch as a C string, which would end there.
  if (glob.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("glob pattern holds a NUL character"));
  return Pattern(std::string(glob));
}

bool Pattern::matches(std::string_view text) const {
  // Text holding a NUL never matches, for the same reason.
  if (text.find('\0') != std::string_view::npos) return false;
  // No FNM_PATHNAME: "*" also matches "/".
  return fnmatch(text_.c_str(), std::string(text).c_str(), 0) == 0;
}

std::optional<std::vector<const CommandGrant*>> resolve_command_access(
    const CommandAuthority& authority, std::string_view command, std::string_view window,
    std::string_view webview, const Origin& origin) {
  // Deny is checked first and overrides any allow for the same labels and origin; no applying
  // allow also means no access.
  if (!applying(authority.denied_commands, command, window, webview, origin).empty()) return std::nullopt;
  auto grants = applying(authority.allowed_commands, command, window, webview, origin);
  if (grants.empty()) return std::nullopt;
  return grants;
}

CommandScopes scopes_for(const CommandAuthority& authority, std::string_view plugin,
                         const std::vector<const CommandGrant*>& grants) {
  CommandScopes scopes;
  for (const CommandGrant* grant : grants) {
    // Grants without a scope id, or with one not found in command_scopes, add nothing.
    if (!grant->scope_id) continue;
    if (auto it = authority.command_scopes.find(*grant->scope_id); it != authority.command_scopes.end())
      scopes.command.push_back(&it->second);
  }
  if (auto it = authority.global_scopes.find(plugin); it != authority.global_scopes.end())
    scopes.global = &it->second;
  return scopes;
}

bool scopes_admit(const CommandScopes& scopes, std::string_view text,
                  bool (*admits)(const Json& value, std::string_view text)) {
  // The global scope, when present, counts like one more command scope.
  std::vector<const ScopeLists*> all = scopes.command;
  if (scopes.global) all.push_back(scopes.global);
  const auto listed = [&](auto member) {
    return std::any_of(all.begin(), all.end(), [&](const ScopeLists* lists) {
      const std::vector<Json>& values = lists->*member;
      return std::any_of(values.begin(), values.end(), [&](const Json& v) { return admits(v, text); });
    });
  };
  // A value matched by any deny entry is refused even if allowed elsewhere. It is also refused
  // when no allow entry matches, which includes empty lists.
  return !listed(&ScopeLists::deny) && listed(&ScopeLists::allow);
}

namespace {

// Entries that are not objects, lack the member, hold a non-string, or hold an empty or
// NUL-holding pattern match nothing; the pattern is compiled anew on each call.
bool member_admits(const Json& value, std::string_view member, std::string_view text) {
  if (!value.is_object()) return false;
  const auto it = value.find(member);
  if (it == value.end() || !it->is_string()) return false;
  const auto pattern = Pattern::compile(it->get_ref<const std::string&>());
  return pattern && pattern->matches(text);
}

}  // namespace

bool url_scope_admits(const Json& value, std::string_view url) { return member_admits(value, "url", url); }

bool path_scope_admits(const Json& value, std::string_view path) { return member_admits(value, "path", path); }

}  // namespace webview::acl
