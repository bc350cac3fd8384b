#pragma once
// The out-of-process minidump reporter. The application starts its own program
// again as the dump server; on a native crash the server writes a minidump of
// the application and sends it as a fatal event.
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

 private:
  std::unique_ptr<State> state_;
};

// Application role: launches the dump server and returns at once, connected
// and with the crash handler armed, so a crash from now on is dumped. The
// error text says what failed.
std::expected<Reporter, std::string> start(std::shared_ptr<Client> client);

// The dump-server side, serving its application on a thread of its own.
class DumpServer {
 public:
  struct State;
  explicit DumpServer(std::unique_ptr<State> state);
  DumpServer(DumpServer&&) noexcept;
  DumpServer& operator=(DumpServer&&) noexcept;
  ~DumpServer();

  // Sends or drops what earlier runs left in the dump folder, waits until the
  // application is gone, shuts the client down and ends the process with
  // status 0.
  [[noreturn]] void serve_until_application_gone();

 private:
  std::unique_ptr<State> state_;
};

// Dump-server role (the flag is among the process's arguments): marks the
// client's events as the server's, listens and serves from now on; returns at
// once. The error text says what failed.
std::expected<DumpServer, std::string> start_dump_server(std::shared_ptr<Client> client);

}  // namespace sentry::minidump
