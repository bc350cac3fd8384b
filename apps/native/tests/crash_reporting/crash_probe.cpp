// A test build of the program's start: crash reporting in either role, then
// whatever the test asks for. It gives no DSN of its own, so SENTRY_DSN
// points it at the test's ingest server.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "crash_reporting.hpp"
#include "process_role.hpp"
#include "system/panic.hpp"
#include "system/process.hpp"

namespace {

constexpr std::string_view kNoDsn;

int* volatile nowhere = nullptr;

[[gnu::noinline]] void crash_with_segv() { *nowhere = 7; }

// A unit of work whose boundary reports what escapes it, as the runtime's do.
int run_failing_worker() {
  std::exception_ptr failure;
  std::thread worker([&failure] {
    try {
      throw std::runtime_error("worker gave up");
    } catch (...) {
      failure = std::current_exception();
      sys::report_panic(failure, "worker");
    }
  });
  worker.join();
  return failure ? 101 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (tessavondri::is_crash_reporter_server()) {
    // Serves and exits from inside; returns only when the server failed.
    auto guard = tessavondri::init_crash_reporting(kNoDsn);
    return 0;
  }
  const std::string_view action = argc > 1 ? argv[1] : "";
  if (action == "remove-own-file") std::filesystem::remove(sys::current_executable());
  if (action == "without-threads") {
    // Root is not held to the limit, so root becomes the given account first.
    if (geteuid() == 0 && argc > 2 && (setgid(std::stoi(argv[2])) != 0 || setuid(std::stoi(argv[2])) != 0)) return 3;
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return 4;
  }

  auto guard = tessavondri::init_crash_reporting(kNoDsn);
  // Crashes at once, before anything else can happen.
  if (action == "segv-at-once") crash_with_segv();
  if (action == "segv-thread-at-once") std::thread(crash_with_segv).join();
  // The test collects the dump server's exit status, so it needs its pid.
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  std::string dump_server;
  children >> dump_server;
  std::printf(guard.minidump_reporter ? "started reporting %s\n" : "started\n", dump_server.c_str());
  std::fflush(stdout);

  if (action == "segv") crash_with_segv();
  if (action == "worker-panic") return run_failing_worker();
  if (action == "escape-thread") std::thread([] { throw std::logic_error("nobody caught this"); }).join();
  if (action == "stay") {
    while (true) pause();
  }
  return 0;
}
