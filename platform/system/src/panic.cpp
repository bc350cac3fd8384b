/*
 * Keeps one process-wide panic hook and sends failures to it. panic prints a fatal line, reports
 * to the hook and throws Panic. report_escaped forwards other escaped exceptions but skips Panic,
 * because panic already reported those. The hook is read and replaced only under a mutex.
 */
#include "system/panic.hpp"

#include <unistd.h>

#include <mutex>
#include <string>

namespace sys {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

PanicHook& hook() {
  static PanicHook h;
  return h;
}

}  // namespace

void set_panic_hook(PanicHook h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

void report_panic(std::exception_ptr error, std::string_view unit) noexcept {
  PanicHook copy;
  {
    std::lock_guard lock(hook_mutex());
    copy = hook();
  }
  // The hook is copied under the lock and called only after the lock is released. A hook may
  // therefore call set_panic_hook itself without deadlock, and a replacement made meanwhile does
  // not affect the call in progress.
  if (!copy) return;
  try {
    copy(error, unit);
  } catch (...) {
    // A failing reporter must not turn one panic into two.
  }
}

void panic(const std::string& message) {
  const std::string line = "fatal: " + message + "\n";
  // ::write goes straight to the descriptor, so the line is out before any exception handling or
  // unwinding starts.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  Panic error(message);
  report_panic(std::make_exception_ptr(error), "main");
  throw error;
}

void report_escaped(std::exception_ptr error, std::string_view unit) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const Panic&) {
    return;
  } catch (...) {
  }
  report_panic(error, unit);
}

std::string describe_exception(std::exception_ptr error) {
  if (!error) return "no exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace sys
