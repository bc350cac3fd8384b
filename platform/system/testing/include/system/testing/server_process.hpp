#pragma once
// A loopback server script (see python/loopback_http.py) run for one test.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "system/testing/child_process.hpp"
#include "system/testing/temp_dir.hpp"

namespace sys::testing {

class ServerProcess {
 public:
  // Starts the script and waits until it listens; throws with its standard
  // error when it does not.
  ServerProcess(const std::filesystem::path& script, const std::vector<std::string>& arguments);

  std::uint16_t port() const { return port_; }

 private:
  TempDir output_{"tv-server"};
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace sys::testing
