/*
 * Starts error reporting for the process. It reads the smoke-test variable and the process role,
 * starts the client, tags the scope, and then starts either the minidump server or the in-process
 * reporter. Both roles share one failure path: the error goes to stderr, the scope is tagged, the
 * error is captured as an event and flushed, and a guard without a reporter is returned.
 */
#include "crash_reporting.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/product.hpp"
#include "process_role.hpp"

namespace tessavondri {
namespace {

constexpr std::string_view kEnvironment = "production";
constexpr std::size_t kMaxBreadcrumbs = 50;
constexpr const char* kSmokeTestVariable = "TESSAVONDRI_SENTRY_SMOKE_TEST";
constexpr std::string_view kSmokeTestMessage = "Tessavondri native Sentry smoke test";
constexpr std::string_view kMinidumpFailure = "failed to start Sentry minidump reporter: ";
constexpr std::chrono::seconds kFlushLimit{5};

bool smoke_test_requested() {
  const char* value = std::getenv(kSmokeTestVariable);
  // Only the exact value "1" asks for the smoke test; "true" or "01" do not.
  return value != nullptr && std::string_view(value) == "1";
}

void write_error_line(std::string line) {
  line += '\n';
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void tag_native_scope() {
  sentry::configure_scope([](sentry::Scope& scope) {
    scope.set_tag("native.layer", "cpp");
    scope.set_tag("native.os", "windows");
    scope.set_tag("native.arch", "x86_64");
  });
}

void tag_minidump_disabled() {
  sentry::configure_scope([](sentry::Scope& scope) { scope.set_tag("native.minidump", "disabled"); });
}

CrashReportingGuard init_crash_reporting(std::string_view dsn_text) {
  const bool smoke_test = smoke_test_requested();
  const bool dump_server = is_crash_reporter_server();
  auto dsn = sentry::parse_dsn(dsn_text);

  auto client_guard = sentry::init({
      .dsn = dsn ? std::optional(std::move(*dsn)) : std::nullopt,
      .release = std::string(kIdentifier) + "@" + std::string(kVersionText),
      .environment = std::string(kEnvironment),
      .debug = smoke_test,
      .auto_session_tracking = !dump_server,
      .max_breadcrumbs = kMaxBreadcrumbs,
  });
  tag_native_scope();

  // The reporter comes up before anything that may wait, the smoke test's
  // flush included: a crash from the moment this returns is dumped.
  auto send_smoke_test = [&] {
    if (!smoke_test) return;
    sentry::capture_message(kSmokeTestMessage, sentry::Level::info);
    sentry::flush(kFlushLimit);
  };
  std::string failure;
  if (dump_server) {
    auto server = sentry::minidump::start_dump_server(client_guard.client());
    send_smoke_test();
    // Going past this line to read the error means the server did not start.
    if (server) server->serve_until_application_gone();
    failure = server.error();
  } else {
    auto reporter = sentry::minidump::start(client_guard.client());
    send_smoke_test();
    if (reporter) return {std::move(*reporter), std::move(client_guard)};
    failure = reporter.error();
  }

  // The text becomes "failed to start Sentry minidump reporter: " followed by the reason, and that
  // same text goes to stderr and into the error event.
  failure.insert(0, kMinidumpFailure);
  write_error_line(failure);
  tag_minidump_disabled();
  sentry::capture_message(failure, sentry::Level::error);
  // Waits up to five seconds so the error event is not left pending.
  sentry::flush(kFlushLimit);
  return {std::nullopt, std::move(client_guard)};
}

}  // namespace tessavondri
