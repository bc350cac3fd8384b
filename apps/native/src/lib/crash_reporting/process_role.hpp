#pragma once
#include <span>
#include <string>

#include "sentry/minidump.hpp"

namespace tessavondri {

// The minidump reporter starts its dump server with this flag.
inline constexpr std::string_view kCrashReporterServerFlag = sentry::minidump::kServerFlag;

// True when an argument of this process begins with "--crash-reporter-server".
bool is_crash_reporter_server();

// The same test over a given argument list.
bool is_crash_reporter_server(std::span<const std::string> arguments);

}  // namespace tessavondri
