#pragma once
// Page scripts in a real JavaScript engine (node), run in order in one global
// scope as a web view runs its document-start scripts and then the page's own.
#include <memory>
#include <string>
#include <vector>

#include "webview/builder.hpp"
#include "webview/headless/headless_backend.hpp"
#include "webview/json.hpp"

namespace webview::testing {

// What the scripts leave in window.__result, once settled; a failing run
// fails the calling test.
Json run_in_node(const std::vector<std::string>& scripts);

// Starts `builder` on a small context whose pages get the global API scripts.
std::unique_ptr<headless::RunningApp> start_with_api_scripts(Builder& builder);

}  // namespace webview::testing
