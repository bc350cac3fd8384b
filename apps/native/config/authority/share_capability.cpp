/*
 * Builds the capability "share", which the configuration's list names only by identifier: local
 * pages in the main window get the sharekit default set, with no scope.
 */
#include "config/authority/share_capability.hpp"

namespace tessavondri {

webview::acl::Capability share_capability() {
  webview::acl::Capability capability;
  capability.identifier = "share";
  capability.description = "lets the app's own pages in the main window share text natively";
  capability.local = true;
  capability.windows = {"main"};
  // The sharekit default set holds share_text alone.
  capability.permissions.push_back({webview::acl::Identifier::parse("sharekit:default").value(), std::nullopt});
  return capability;
}

}  // namespace tessavondri
