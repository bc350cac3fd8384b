#pragma once
#include <span>
#include <string>

namespace tessavondri {

inline constexpr std::string_view kCrashReporterServerFlag = "--crash-reporter-server";

// True when an argument of this process begins with "--crash-reporter-server".
bool is_crash_reporter_server();

// The same test over a given argument list.
bool is_crash_reporter_server(std::span<const std::string> arguments);

}  // namespace tessavondri
