#pragma once
#include "webview/acl.hpp"

namespace tessavondri {

// The capability "share", which the configuration's list names by reference.
webview::acl::Capability share_capability();

}  // namespace tessavondri
