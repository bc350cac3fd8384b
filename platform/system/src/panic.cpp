#include "system/panic.hpp"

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
  if (!copy) return;
  try {
    copy(error, unit);
  } catch (...) {
    // A failing reporter must not turn one panic into two.
  }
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
