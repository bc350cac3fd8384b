#pragma once
// The out-of-process minidump reporter. The application starts its own program
// again as the dump server; on a native crash the server writes a minidump of
// the application and sends it as a fatal event.
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "sentry/client.hpp"

namespace sentry::minidump {

// The argument that makes a process the dump server: the flag, "=" and the
// name of the abstract socket it listens on.
inline constexpr std::string_view kServerFlag = "--crash-reporter-server";

// The application side: the dump server, the connection to it and the crash
// handler. Releasing it closes the connection and removes the handler.
class Reporter {
 public:
  struct State;
  explicit Reporter(std::unique_ptr<State> state);
  Reporter(Reporter&&) noexcept;
  Reporter& operator=(Reporter&&) noexcept;
  ~Reporter();

  // True once the dump server has accepted the connection.
  bool wait_until_connected(std::chrono::milliseconds timeout) const;

 private:
  std::unique_ptr<State> state_;
};

// Application role: launches the dump server and returns at once. Dump-server
// role (the process has the flag among its arguments): serves the application
// that launched it and ends the process with status 0 when that is gone;
// returns only on failure. The error text says what failed.
std::expected<Reporter, std::string> start(std::shared_ptr<Client> client);

}  // namespace sentry::minidump
