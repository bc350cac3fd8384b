#pragma once
#include <span>
#include <string_view>

#include "webview/acl.hpp"

namespace webview::manifests {

struct CommandSpec {
  std::string_view name;  // e.g. "fetch_read_body"
  bool by_default;        // part of the manifest's default set
};

// "allow-<command>" and "deny-<command>" for each command, with hyphens for
// underscores, and the default set of the allow permissions marked so.
acl::PermissionManifest command_manifest(std::string_view name, std::span<const CommandSpec> commands);

}  // namespace webview::manifests
