#include "process_role.hpp"

#include "system/process.hpp"

namespace tessavondri {

bool is_crash_reporter_server(std::span<const std::string> arguments) {
  // Bytes, not text: an argument that is not valid UTF-8 is compared like any other.
  for (const auto& argument : arguments) {
    if (argument.starts_with(kCrashReporterServerFlag)) return true;
  }
  return false;
}

bool is_crash_reporter_server() {
  const auto arguments = sys::process_arguments();
  return is_crash_reporter_server(arguments);
}

}  // namespace tessavondri
