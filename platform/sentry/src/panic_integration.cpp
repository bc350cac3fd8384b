/*
 * Turns exceptions that escape into fatal events of the bound client. The panic hook builds an
 * unhandled-exception event with the current thread's stack, captures it and waits up to the
 * shutdown limit for it to be sent. The terminate handler passes any pending exception to
 * sys::report_escaped and disarms the crash handler. It then chains to the terminate handler that
 * was installed before and aborts.
 */
#include "panic_integration.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "minidump/crash_handler.hpp"
#include "sentry/event.hpp"
#include "sentry/sentry.hpp"
#include "stacktrace.hpp"
#include "system/panic.hpp"

namespace sentry {
namespace {

std::terminate_handler previous_terminate = nullptr;

// Rethrowing is the only way to reach the type inside an exception_ptr. The demangled name is used
// when demangling succeeds, otherwise the raw mangled name.
std::string exception_type(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
  }
}

void report_fatal(std::exception_ptr error, std::string_view unit) {
  auto client = current_client();
  if (!client || !error) return;
  auto event = unhandled_exception_event(exception_type(error), sys::describe_exception(error), unit);
  event["exception"]["values"][0]["stacktrace"] = current_stacktrace();
  client->capture_event(std::move(event));
  // Blocks the caller for up to the shutdown limit so the event can leave before the program goes
  // on.
  client->flush(client->options().shutdown_timeout);
}

[[noreturn]] void on_terminate() {
  // A Panic was reported where it was raised; anything else is reported now.
  if (auto error = std::current_exception()) {
    sys::report_escaped(error, "terminate");
    // Reported: the abort that follows is no second crash to dump.
    minidump::crash_handler::disarm();
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void install_panic_integration() {
  static std::once_flag once;
  // call_once matters here: a second set_terminate would store on_terminate as the previous
  // handler, and on_terminate would then call itself.
  std::call_once(once, [] {
    sys::set_panic_hook([](std::exception_ptr error, std::string_view unit) { report_fatal(error, unit); });
    previous_terminate = std::set_terminate(on_terminate);
  });
}

}  // namespace sentry
