#include "startup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "crash_reporting.hpp"
#include "plugin_registration.hpp"
#include "process_role.hpp"
#include "system/panic.hpp"
#include "webview/builder.hpp"
#include "webview/modules.hpp"

namespace tessavondri {

void run_application(const StartupParts& parts) {
  if (is_crash_reporter_server()) {
    // Serves the dumps of the process that started this one and exits from
    // within; it returns only when the dump server failed to start.
    CrashReportingGuard guard = init_crash_reporting(parts.sentry_dsn);
    return;
  }

  // The process ends from within the event loop (std::exit), so the guard
  // lives in static storage: it is released, and the session closed, on that
  // normal end as well as when this function returns.
  static CrashReportingGuard guard = init_crash_reporting(parts.sentry_dsn);
  webview::Builder builder{webview::modules::builtin_plugins()};
  webview::GeneratedContext context = build_context_on_thread(parts.build_context, parts.context_stack_bytes);
  register_plugins(builder, context);
  // Loaded only now, as part of running the application.
  auto backend = parts.backend ? parts.backend() : std::unexpected(std::string("no windowing backend was given"));
  if (!backend) sys::panic("error while running the web-view application: " + backend.error());
  builder.backend(std::move(*backend));
  if (auto ran = builder.run(std::move(context)); !ran)
    sys::panic("error while running the web-view application: " + ran.error());
}

int application_entry(const StartupParts& parts) {
  try {
    run_application(parts);
    return EXIT_SUCCESS;
  } catch (const sys::Panic&) {
    return 101;  // reported where it was raised
  } catch (...) {
    const auto error = std::current_exception();
    const std::string line = "fatal: " + sys::describe_exception(error) + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    sys::report_panic(error, "entry");
    return 101;
  }
}

}  // namespace tessavondri
