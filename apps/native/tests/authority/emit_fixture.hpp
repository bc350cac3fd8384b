#pragma once
#include "webview/acl.hpp"

namespace tessavondri::testing {

// A table with every shape the emitter must write out: remote contexts,
// several patterns, denied commands, the flag on, and scope values of every
// JSON kind with awkward texts.
webview::acl::CommandAuthority fixture_authority();

}  // namespace tessavondri::testing
