#pragma once
#include <map>
#include <string>
#include <vector>

namespace webview::testing {

// The commands the default set of each manifest allows, sorted, by manifest
// name: what the shipped authority grants the app's pages. A manifest without
// a default grant ("core", "os") is not listed.
const std::map<std::string, std::vector<std::string>>& default_set_commands();

}  // namespace webview::testing
