#pragma once

namespace sentry {

// Reports exceptions that escape a unit of work (through sys::report_panic)
// or reach std::terminate as fatal events of the bound client, flushed within
// its shutdown limit before the program goes on. Installed once.
void install_panic_integration();

}  // namespace sentry
