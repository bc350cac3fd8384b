#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "context/build_context.hpp"
#include "webview/backend.hpp"
#include "context_thread.hpp"

namespace tessavondri {

// What start-up runs on: the windowing backend and the crash reports' DSN,
// which the program passes, and what the context is built with, which tests
// of the failure paths change.
struct StartupParts {
  // Empty, or any DSN that does not parse, leaves SENTRY_DSN to decide.
  std::string_view sentry_dsn;
  // Called in the application role only, so the dump server never loads it.
  std::function<std::expected<std::shared_ptr<webview::Backend>, std::string>()> backend;
  std::function<webview::GeneratedContext()> build_context = tessavondri::build_context;
  std::size_t context_stack_bytes = kContextThreadStackBytes;
};

// The program's whole start-up in either process role; in the application
// role it does not return while the program runs.
void run_application(const StartupParts& parts = {});

// The entry as main() calls it: run_application, with a panic that leaves it
// ending the process with status 101.
int application_entry(const StartupParts& parts = {});

}  // namespace tessavondri
