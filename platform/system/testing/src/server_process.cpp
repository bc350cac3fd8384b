/*
 * Runs a Python loopback server script as a ChildProcess, with its output files in the
 * ServerProcess's own TempDir. It then reads back the port the script announces on its first line.
 */
#include "system/testing/server_process.hpp"

#include <chrono>
#include <stdexcept>

namespace sys::testing {
namespace {

std::vector<std::string> with_script(const std::filesystem::path& script, std::vector<std::string> arguments) {
  // The script path goes first, so python3 runs the script with the remaining arguments after it.
  arguments.insert(arguments.begin(), script.string());
  return arguments;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& script, const std::vector<std::string>& arguments)
    : process_("/usr/bin/python3", with_script(script, arguments), {{"PYTHONPATH", TV_LOOPBACK_HTTP_DIR}},
               output_.path()) {
  // Generous: a loaded machine starts Python slowly.
  if (!process_.wait_for_output("\n", std::chrono::seconds(30))) {
    throw std::runtime_error("the server " + script.filename().string() + " did not start: " + process_.standard_error());
  }
  const std::string line = process_.standard_output();
  if (!line.starts_with("PORT ")) throw std::runtime_error("unexpected first line from " + script.string() + ": " + line);
  // For "PORT 8123\n", substr(5) is "8123\n" and stoi stops at the newline, giving 8123.
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

}  // namespace sys::testing
