#pragma once
// Crash and error reporting, set up first thing in both process roles.
#include <optional>
#include <string_view>

#include "sentry/minidump.hpp"
#include "sentry/sentry.hpp"

namespace tessavondri {

// Held by start-up for the life of the process. Members are released in
// reverse order: the client shuts down (sending what is pending) before the
// minidump reporter's handles close.
struct CrashReportingGuard {
  std::optional<sentry::minidump::Reporter> minidump_reporter;
  sentry::ClientGuard client_guard;
};

// Starts the client with the program's settings and `dsn` (one that does not
// parse leaves SENTRY_DSN to decide), tags the scope, sends the smoke-test
// message when asked to and starts the minidump reporter. In the crash-dump
// server role a successful start serves the dumps and ends the process with
// status 0 instead of returning.
CrashReportingGuard init_crash_reporting(std::string_view dsn);

// native.layer, native.os and native.arch on the process-wide scope.
void tag_native_scope();

// native.minidump = "disabled" on the process-wide scope.
void tag_minidump_disabled();

}  // namespace tessavondri
