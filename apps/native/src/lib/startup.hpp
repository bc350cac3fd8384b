#pragma once
#include <cstddef>
#include <functional>

#include "context/build_context.hpp"
#include "context_thread.hpp"

namespace tessavondri {

// What start-up builds the context with; tests of the failure paths change it.
struct StartupParts {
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
