#pragma once
// Expands every permission a capability names into the commands it allows or
// denies, with their scopes, giving the table the framework checks at run time.
#include <expected>
#include <span>
#include <string>

#include "webview/acl.hpp"

namespace webview::acl {

// `entries` is the configuration's capability list; a reference in it names
// one of `referenced`. Capabilities resolve in the byte order of their
// identifiers, whatever their order in the list, and scope ids count from 1 in
// the order their permissions resolve. A capability whose platform list lacks
// `target` grants nothing.
std::expected<CommandAuthority, std::string> resolve_authority(std::span<const CapabilityEntry> entries,
                                                               std::span<const Capability> referenced,
                                                               const ManifestMap& manifests, Platform target);

}  // namespace webview::acl
