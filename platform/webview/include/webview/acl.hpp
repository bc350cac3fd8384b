#pragma once
// Capabilities, permission manifests and the resolved command authority that
// gates every "plugin:" command.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "webview/json.hpp"
#include "webview/origin.hpp"

namespace webview::acl {

// "<manifest>:<permission>"; the manifest is a plug-in name, "core" or
// "core:<module>".
class Identifier {
 public:
  static std::expected<Identifier, std::string> parse(std::string_view text);

  const std::string& text() const { return text_; }
  std::string_view manifest() const { return std::string_view(text_).substr(0, separator_); }
  std::string_view permission() const { return std::string_view(text_).substr(separator_ + 1); }

  friend bool operator==(const Identifier&, const Identifier&) = default;

 private:
  Identifier(std::string text, std::size_t separator) : text_(std::move(text)), separator_(separator) {}
  std::string text_;
  std::size_t separator_ = 0;
};

struct ScopeLists {
  std::vector<Json> allow;
  std::vector<Json> deny;
  friend bool operator==(const ScopeLists&, const ScopeLists&) = default;
};

struct PermissionEntry {
  Identifier identifier;
  std::optional<ScopeLists> scope;
};

enum class Platform { MacOS, Windows, Linux, IOS, Android };

struct Capability {
  std::string identifier;
  std::string description;
  std::optional<std::vector<std::string>> remote;  // URL patterns
  bool local = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<PermissionEntry> permissions;
  std::optional<std::vector<Platform>> platforms;
};

// A reference to a capability defined elsewhere, or an inline one.
using CapabilityEntry = std::variant<std::string, Capability>;

// What a plug-in (or a built-in module) declares about its commands. A
// permission without commands contributes its scope to the plug-in's global
// scope.
struct Permission {
  std::string identifier;  // e.g. "allow-fetch-read-body"
  std::string description;
  std::vector<std::string_view> allow_commands;  // e.g. "fetch_read_body"
  std::vector<std::string_view> deny_commands;
  std::optional<ScopeLists> scope;
};

struct PermissionSet {
  std::string_view identifier;  // "default" for the default set
  std::string_view description;
  // Names of this manifest ("allow-fetch") or full identifiers of another
  // ("core:window:default").
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::string_view name;  // "http", "core:window", "core"
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// A glob pattern, case-sensitive, where "*" also matches "/".
class Pattern {
 public:
  static std::expected<Pattern, std::string> compile(std::string_view glob);
  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  explicit Pattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

struct ExecutionContext {
  // Empty for the app's own pages; a URL pattern for remote pages.
  std::optional<Pattern> remote_url;

  static ExecutionContext local() { return {}; }
  bool is_local() const { return !remote_url.has_value(); }
};

struct CommandGrant {
  std::optional<std::uint64_t> scope_id;
  std::vector<Pattern> windows;
  std::vector<Pattern> webviews;
  ExecutionContext context;
};

using CommandMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CommandAuthority {
  CommandMap allowed_commands;
  CommandMap denied_commands;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> global_scopes;
  bool app_commands_gated = false;
};

using ManifestMap = std::map<std::string, const PermissionManifest*, std::less<>>;

// The grants of `command` that apply to a call from this window, web view and
// origin; nothing when the command is denied or no grant applies.
std::optional<std::vector<const CommandGrant*>> resolve_command_access(
    const CommandAuthority& authority, std::string_view command, std::string_view window,
    std::string_view webview, const Origin& origin);

// The scopes a granted command receives.
struct CommandScopes {
  std::vector<const ScopeLists*> command;  // one per applying grant with a scope id
  const ScopeLists* global = nullptr;      // the plug-in's global scope, if any
};

CommandScopes scopes_for(const CommandAuthority& authority, std::string_view plugin,
                         const std::vector<const CommandGrant*>& grants);

// True when `text` is allowed by some allow value and no deny value of the
// scopes, where `admits(value, text)` tells whether one scope value admits it.
bool scopes_admit(const CommandScopes& scopes, std::string_view text,
                  bool (*admits)(const Json& value, std::string_view text));

// Whether a scope value {"url": pattern} admits `url`: the pattern is a glob
// over the whole address text, so "https://*" admits every https address,
// with or without a port.
bool url_scope_admits(const Json& value, std::string_view url);
// The same for a scope value {"path": pattern} and a local path.
bool path_scope_admits(const Json& value, std::string_view path);

}  // namespace webview::acl
