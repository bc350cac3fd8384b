#pragma once
#include "webview/context.hpp"

namespace tessavondri {

// Everything the program knows before it runs, made from constants. Throws
// (a panic of the context thread) when a built-in value does not parse.
webview::GeneratedContext build_context();

}  // namespace tessavondri
