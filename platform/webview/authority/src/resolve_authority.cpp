/*
 * Builds the run-time command authority table from a configuration's capabilities.
 * resolve_authority gathers inline and referenced capabilities, rejects duplicates, orders them by
 * identifier, skips those for other platforms and passes the rest to a single Resolution.
 * Resolution compiles each capability's patterns. Its Expander flattens every permission entry
 * through nested sets into leaf permissions, and Resolution records one grant per command and
 * execution context. Scope ids come from a counter shared across capabilities, and the first error
 * aborts the whole call.
 */
#include "webview/resolve_authority.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "webview/plugin.hpp"

namespace webview::acl {
namespace {

constexpr std::string_view kCorePrefix = "core:";

// One permission reached from a capability's entry, with the plug-in name its
// commands are invoked under.
struct Leaf {
  std::string_view plugin;
  const Permission* permission;
};

// Strips the prefix once, and only at the start: "core:win" becomes "win", while "net" and a bare
// "core" come back unchanged.
std::string_view plugin_name(std::string_view manifest) {
  return manifest.starts_with(kCorePrefix) ? manifest.substr(kCorePrefix.size()) : manifest;
}

class Expander {
 public:
  explicit Expander(const ManifestMap& manifests) : manifests_(manifests) {}

  // Appends leaves depth-first in each set's listed order, so a permission reached twice is
  // appended twice. On error `out` may hold a partial expansion, which add drops along with its
  // local vector.
  std::expected<void, std::string> expand(const Identifier& id, std::vector<Leaf>& out) {
    auto manifest_it = manifests_.find(id.manifest());
    if (manifest_it == manifests_.end())
      return std::unexpected("permission " + id.text() + " names the unknown manifest " + std::string(id.manifest()));
    const PermissionManifest& manifest = *manifest_it->second;

    // Permissions are searched before sets, so a name defined as both resolves to the permission.
    const auto permission = std::find_if(manifest.permissions.begin(), manifest.permissions.end(),
                                         [&](const Permission& p) { return p.identifier == id.permission(); });
    if (permission != manifest.permissions.end()) {
      out.push_back({plugin_name(manifest.name), &*permission});
      return {};
    }
    const auto set = std::find_if(manifest.sets.begin(), manifest.sets.end(),
                                  [&](const PermissionSet& s) { return s.identifier == id.permission(); });
    if (set == manifest.sets.end()) return std::unexpected("permission " + id.text() + " is not defined");

    // Only the sets on the current path count. loop -> round -> loop fails here, but a set reached
    // along two separate branches is expanded each time.
    if (std::find(open_.begin(), open_.end(), id.text()) != open_.end())
      return std::unexpected("permission set " + id.text() + " contains itself");
    open_.push_back(id.text());
    for (const std::string& member : set->permissions) {
      // A member without a colon belongs to the set's own manifest. In net's "all", "default"
      // becomes "net:default", while "core:win:allow-size" is parsed as written.
      const bool qualified = member.find(':') != std::string::npos;
      auto member_id = Identifier::parse(qualified ? member : std::string(manifest.name) + ":" + member);
      if (!member_id) return std::unexpected("permission set " + id.text() + ": " + member_id.error());
      if (auto ok = expand(*member_id, out); !ok) return ok;
    }
    open_.pop_back();
    return {};
  }

 private:
  const ManifestMap& manifests_;
  std::vector<std::string> open_;  // the sets being expanded, outermost first
};

std::optional<ScopeLists> merged_scope(const std::optional<ScopeLists>& own, const std::optional<ScopeLists>& given) {
  if (!own && !given) return std::nullopt;
  ScopeLists out = own.value_or(ScopeLists{});
  if (given) {
    out.allow.insert(out.allow.end(), given->allow.begin(), given->allow.end());
    out.deny.insert(out.deny.end(), given->deny.begin(), given->deny.end());
  }
  return out;
}

// Stops at the first glob that fails to compile and returns that error; an empty list compiles to
// no patterns.
std::expected<std::vector<Pattern>, std::string> compiled(const std::vector<std::string>& globs) {
  std::vector<Pattern> out;
  for (const std::string& glob : globs) {
    auto pattern = Pattern::compile(glob);
    if (!pattern) return std::unexpected(pattern.error());
    out.push_back(std::move(*pattern));
  }
  return out;
}

// Accumulates one CommandAuthority across every capability added and keeps the scope-id counter
// between them; take() moves the table out.
class Resolution {
 public:
  explicit Resolution(const ManifestMap& manifests) : expander_(manifests) {}

  std::expected<void, std::string> add(const Capability& capability) {
    const auto fail = [&](const std::string& why) {
      return std::unexpected("capability " + capability.identifier + ": " + why);
    };
    auto windows = compiled(capability.windows);
    if (!windows) return fail(windows.error());
    auto webviews = compiled(capability.webviews);
    if (!webviews) return fail(webviews.error());
    std::vector<ExecutionContext> contexts;
    // The local context comes first, then one context per remote pattern. With local false and no
    // remote list, grant_all still creates command keys but adds no grants to them.
    if (capability.local) contexts.push_back(ExecutionContext::local());
    for (const std::string& remote : capability.remote.value_or(std::vector<std::string>{})) {
      auto pattern = Pattern::compile(remote);
      if (!pattern) return fail(pattern.error());
      contexts.push_back(ExecutionContext{std::move(*pattern)});
    }

    for (const PermissionEntry& entry : capability.permissions) {
      std::vector<Leaf> leaves;
      if (auto ok = expander_.expand(entry.identifier, leaves); !ok) return fail(ok.error());
      for (const Leaf& leaf : leaves) {
        auto scope = merged_scope(leaf.permission->scope, entry.scope);
        const Permission& permission = *leaf.permission;
        // A permission without commands contributes only its scope, merged into the plug-in's
        // global scope, and takes no scope id; without a scope it adds nothing.
        if (permission.allow_commands.empty() && permission.deny_commands.empty()) {
          if (scope) add_global(leaf.plugin, *scope);
          continue;
        }
        std::optional<std::uint64_t> scope_id;
        if (scope) {
          // Each scoped leaf takes the next id, shared by its allow and deny grants. The first id
          // is 1 because the counter starts at 0 and is pre-incremented.
          scope_id = ++last_scope_id_;
          authority_.command_scopes.emplace(*scope_id, std::move(*scope));
        }
        const auto grant_all = [&](const std::vector<std::string_view>& commands, CommandMap& map) {
          for (std::string_view command : commands) {
            auto& grants = map[plugin_command_name(leaf.plugin, command)];
            for (const ExecutionContext& context : contexts) grants.push_back({scope_id, *windows, *webviews, context});
          }
        };
        grant_all(permission.allow_commands, authority_.allowed_commands);
        grant_all(permission.deny_commands, authority_.denied_commands);
      }
    }
    return {};
  }

  CommandAuthority take() && { return std::move(authority_); }

 private:
  // Appends, so global scopes for one plug-in accumulate across permissions and capabilities.
  void add_global(std::string_view plugin, const ScopeLists& scope) {
    auto& global = authority_.global_scopes[std::string(plugin)];
    global.allow.insert(global.allow.end(), scope.allow.begin(), scope.allow.end());
    global.deny.insert(global.deny.end(), scope.deny.begin(), scope.deny.end());
  }

  Expander expander_;
  CommandAuthority authority_;
  std::uint64_t last_scope_id_ = 0;
};

// No platform list means every platform; a list that is present but empty matches none.
bool applies_on(const Capability& capability, Platform target) {
  if (!capability.platforms) return true;
  return std::find(capability.platforms->begin(), capability.platforms->end(), target) != capability.platforms->end();
}

}  // namespace

std::expected<CommandAuthority, std::string> resolve_authority(std::span<const CapabilityEntry> entries,
                                                               std::span<const Capability> referenced,
                                                               const ManifestMap& manifests, Platform target) {
  // Keys are views of identifiers held by `entries` or `referenced`, which outlive this call, and
  // the map iterates them in byte order.
  std::map<std::string_view, const Capability*> ordered;
  for (const CapabilityEntry& entry : entries) {
    const Capability* capability = nullptr;
    if (const auto* inline_capability = std::get_if<Capability>(&entry)) {
      capability = inline_capability;
    } else {
      const std::string& name = std::get<std::string>(entry);
      const auto found =
          std::find_if(referenced.begin(), referenced.end(), [&](const Capability& c) { return c.identifier == name; });
      if (found == referenced.end()) return std::unexpected("capability " + name + " is referenced but not defined");
      capability = &*found;
    }
    if (!ordered.emplace(capability->identifier, capability).second)
      return std::unexpected("capability " + capability->identifier + " is listed twice");
  }

  Resolution resolution(manifests);
  for (const auto& [identifier, capability] : ordered) {
    // Skipped capabilities consume no scope ids.
    if (!applies_on(*capability, target)) continue;
    if (auto ok = resolution.add(*capability); !ok) return std::unexpected(ok.error());
  }
  return std::move(resolution).take();
}

}  // namespace webview::acl
