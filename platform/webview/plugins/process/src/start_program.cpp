#include "start_program.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>

extern char** environ;

namespace webview::plugins::process {
namespace {

// Owns the spawn attributes and file actions for one call.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    // The new instance starts as the desktop would start it: no blocked or
    // ignored signals and none of this process's descriptors beyond the
    // standard three.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments) {
  if (program.empty()) return std::unexpected(std::string("the running program file is unknown"));
  std::vector<char*> argv;
  const std::string program_text = program.string();
  if (arguments.empty()) argv.push_back(const_cast<char*>(program_text.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  pid_t child = 0;
  const int failed = posix_spawn(&child, program_text.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (failed) return std::unexpected("cannot start " + program_text + ": " + std::strerror(failed));
  return {};
}

}  // namespace webview::plugins::process
