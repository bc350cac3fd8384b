#pragma once
// A "panic" is an exception that escapes a unit of work (a task, a thread, the
// entry). Each such boundary hands it here before it goes on; crash reporting
// installs the hook that turns it into an event.
#include <exception>
#include <functional>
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

}  // namespace sys
