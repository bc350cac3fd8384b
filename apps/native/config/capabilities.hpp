#pragma once
#include <vector>

#include "webview/acl.hpp"

namespace tessavondri {

// The capability list of the security settings: the reference "share", then
// the inline `desktop.external`. Throws when a permission identifier does not parse.
std::vector<webview::acl::CapabilityEntry> build_capabilities();

}  // namespace tessavondri
