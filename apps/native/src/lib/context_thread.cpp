/*
 * Runs a context builder on a pthread of its own with a chosen stack size and then waits for it. A
 * job struct on the caller's stack carries the builder in and the result out, and an empty result
 * after the join means the builder threw.
 */
#include "context_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "system/panic.hpp"

namespace tessavondri {
namespace {

struct ContextJob {
  std::function<webview::GeneratedContext()> build;
  std::optional<webview::GeneratedContext> result;
};

void* run_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  pthread_setname_np(pthread_self(), "create-context");
  try {
    job->result.emplace(job->build());
  } catch (...) {
    // Catching here keeps the exception from ending the thread, and the empty result tells the
    // joining caller.
    sys::report_escaped(std::current_exception(), "generated context");
  }
  return nullptr;
}

[[noreturn]] void fail_to_start(int error) {
  sys::panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
}

}  // namespace

webview::GeneratedContext build_context_on_thread(std::function<webview::GeneratedContext()> build,
                                                  std::size_t stack_bytes) {
  ContextJob job{std::move(build), std::nullopt};
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes)) fail_to_start(error);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (!error) error = pthread_create(&thread, &attributes, run_job, &job);
  // The attributes are destroyed whether or not the thread started, and before any panic.
  pthread_attr_destroy(&attributes);
  if (error) fail_to_start(error);
  pthread_join(thread, nullptr);
  if (!job.result) {
    // The line goes out through write from a constant buffer, with no string to build.
    static constexpr char kLine[] = "the generated context panicked during its creation\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace tessavondri
