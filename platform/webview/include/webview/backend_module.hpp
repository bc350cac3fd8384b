#pragma once
// A backend built as a loadable module beside the program: a process that
// never opens a window (the dump server) then maps, relocates and initialises
// none of the windowing libraries.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "webview/backend.hpp"

// What a backend module exports: a new backend, owned by the caller.
extern "C" webview::Backend* tv_webview_backend_new();

namespace webview {

inline constexpr const char* kBackendModuleEntry = "tv_webview_backend_new";

// Loads `file_name` from the running program's folder; the module stays
// loaded for the life of the process.
std::expected<std::shared_ptr<Backend>, std::string> load_backend_module(std::string_view file_name);

}  // namespace webview
