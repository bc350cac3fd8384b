// How long init_crash_reporting holds up start-up (target: under 10 ms). Each
// sample is a fresh process, as the set-up happens once per process; the
// dump server's own start is not waited for.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "built_in_dsn.hpp"
#include "crash_reporting.hpp"
#include "process_role.hpp"
#include "system/process.hpp"

namespace {

// With 20 sorted samples, index 10 is taken as the median, which is the upper of the two middle
// values.
constexpr int kSamples = 20;
constexpr double kTargetMs = 10.0;

void measure_once() {
  const auto start = std::chrono::steady_clock::now();
  // Only the call is timed. The guard is destroyed after the clock is read, so its teardown is not
  // counted.
  auto guard = tessavondri::init_crash_reporting(tessavondri::kBuiltInDsn);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  // Flushing makes the line reach the pipe before the child exits, where the parent's single read
  // picks it up.
  std::fflush(stdout);
}

// Re-executes this program with --measure in a fresh child whose stdout is the pipe. It returns -1
// if the pipe fails or nothing is read, and such a value sorts to the front as the minimum.
double sample(const std::string& program) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    execl(program.c_str(), program.c_str(), "--measure", nullptr);
    // Reached only if execl fails.
    _exit(127);
  }
  close(pipe_fds[1]);
  char text[64] = {};
  const auto got = read(pipe_fds[0], text, sizeof text - 1);
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return got > 0 ? std::strtod(text, nullptr) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // A process in the dump-server role only sets up reporting and exits, so it never starts the
  // sampling loop.
  if (tessavondri::is_crash_reporter_server()) {
    auto guard = tessavondri::init_crash_reporting(tessavondri::kBuiltInDsn);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
    measure_once();
    return 0;
  }
  const auto program = sys::current_executable().string();
  std::vector<double> samples;
  for (int i = 0; i < kSamples; ++i) samples.push_back(sample(program));
  std::ranges::sort(samples);
  const double median = samples[samples.size() / 2];
  std::printf("init_crash_reporting, %d fresh processes: min %.3f ms, median %.3f ms, max %.3f ms (target < %.0f ms: %s)\n",
              kSamples, samples.front(), median, samples.back(), kTargetMs, median < kTargetMs ? "met" : "missed");
  return 0;
}
