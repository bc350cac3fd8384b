#pragma once
#include <cstddef>
#include <functional>

#include "webview/context.hpp"

namespace tessavondri {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Builds the generated context on a thread of its own with an 8 MiB stack and
// joins it at once. A thread that cannot start is a panic (thrown); a build
// that panics ends the process with status 101 after one line on stderr.
webview::GeneratedContext build_context_on_thread(std::function<webview::GeneratedContext()> build,
                                                  std::size_t stack_bytes = kContextThreadStackBytes);

}  // namespace tessavondri
