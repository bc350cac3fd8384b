/*
 * Starts test programs with posix_spawn, with standard input from /dev/null and output and error
 * written to per-child files. Exit statuses are collected by polling waitpid. The child's
 * environment is the parent's with the requested changes applied, built before the spawn. wait
 * caches the status so a child is reaped only once, and the destructor kills and reaps any child
 * that was never waited for.
 */
#include "system/testing/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "system/testing/temp_dir.hpp"

extern char** environ;

namespace sys::testing {
namespace {

// Entries without '=' are dropped. The result is sorted by name because it is built from a map,
// and removing a variable that is not set does nothing.
std::vector<std::string> merged_environment(const EnvironmentChanges& changes) {
  std::map<std::string, std::string> all;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    if (eq != std::string::npos) all[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      all[name] = *value;
    } else {
      all.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : all) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into `texts`, so it must outlive their use and stay unchanged. The trailing
// nullptr ends the array as exec requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string command_output(const std::string& command) {
  std::string out;
  // "2>&1" makes the shell send error output into the same pipe. If popen fails, the result is
  // empty.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[1024];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const EnvironmentChanges& environment, const std::filesystem::path& output_dir) {
  static int counter = 0;
  // The pid plus a per-process counter keeps file names distinct for children started in one
  // folder, e.g. child-1234-0.out then child-1234-1.out.
  const auto stem = "child-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  out_ = output_dir / (stem + ".out");
  err_ = output_dir / (stem + ".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  auto env_text = merged_environment(environment);
  auto argv = pointers(argv_text);
  auto envp = pointers(env_text);
  // program is used as an exact path, not searched for on PATH; it is also argv[0].
  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
  if (status_) return *status_;
  auto status = wait_for_exit(pid_, limit);
  if (!status) {
    ::kill(pid_, SIGKILL);
    // A child that outlives the limit is killed and given five more seconds. If it is still not
    // reaped, the cached status is -1.
    status = wait_for_exit(pid_, std::chrono::seconds(5));
  }
  status_ = status.value_or(-1);
  return *status_;
}

std::string ChildProcess::standard_output() const { return read_file(out_); }
std::string ChildProcess::standard_error() const { return read_file(err_); }

// Rereads the whole output file every 10 ms until the text shows up or the limit passes.
bool ChildProcess::wait_for_output(const std::string& text, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (standard_output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    // waitpid returns 0 while the child still runs. A negative value, as for a pid that is not
    // this process's child, ends the wait at once.
    if (got < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace sys::testing
