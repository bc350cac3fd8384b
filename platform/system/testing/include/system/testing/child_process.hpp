#pragma once
// Test programs run as real child processes, their output kept in files.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sys::testing {

// Variables to set (a value) or remove (nullopt) in the child's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const EnvironmentChanges& environment, const std::filesystem::path& output_dir);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The raw wait status; the child is killed if it outlives the limit.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::string standard_output() const;
  std::string standard_error() const;
  // Waits until standard output holds the text.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// Makes this process adopt orphaned descendants, so a grandchild's exit
// status can be collected after its parent has gone.
void adopt_orphans();

// Waits for a child or adopted descendant; nullopt when it did not end in time.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// What a shell command writes to standard output and error.
std::string command_output(const std::string& command);

}  // namespace sys::testing
