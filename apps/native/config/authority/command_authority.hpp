#pragma once
#include "webview/acl.hpp"

namespace tessavondri {

// The resolved command authority, built by code generated from the
// capability list and the permission manifests when the program was built.
webview::acl::CommandAuthority build_command_authority();

}  // namespace tessavondri
