#pragma once
// A "panic" is an exception that escapes a unit of work (a task, a thread, the
// entry). Each such boundary hands it here before it goes on; crash reporting
// installs the hook that turns it into an event.
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sys {

using PanicHook = std::function<void(std::exception_ptr, std::string_view unit)>;

// Replaces the process-wide hook; an empty hook only drops the report.
void set_panic_hook(PanicHook hook);

// Reports one escaped exception; never throws.
void report_panic(std::exception_ptr error, std::string_view unit) noexcept;

// Text of an escaped exception for diagnostics ("unknown exception" when it is
// not derived from std::exception).
std::string describe_exception(std::exception_ptr error);

// An exception that was reported where it was raised, while everything the
// report needs was still alive; boundaries pass it on without reporting again.
class Panic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes "fatal: <message>" to stderr as one line, reports the panic and
// throws it as Panic.
[[noreturn]] void panic(const std::string& message);

// Reports an escaped exception unless it is a Panic already reported.
void report_escaped(std::exception_ptr error, std::string_view unit) noexcept;

}  // namespace sys
