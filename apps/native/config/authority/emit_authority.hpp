#pragma once
#include <expected>
#include <string>

#include "webview/acl.hpp"

namespace tessavondri {

// C++ source defining `build_command_authority()` (declared in
// config/authority/command_authority.hpp) that builds `authority` again from
// constants, key by key in byte order, without parsing anything at run time.
std::expected<std::string, std::string> emit_authority_source(const webview::acl::CommandAuthority& authority);

}  // namespace tessavondri
