#include "debug_log.hpp"

#include <unistd.h>

#include <string>

namespace sentry {

void DebugLog::line(std::string_view text) const {
  if (!on_) return;
  std::string whole = "[sentry] ";
  whole += text;
  whole += '\n';
  // One write, so lines of two processes sharing the stream never interleave.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

}  // namespace sentry
