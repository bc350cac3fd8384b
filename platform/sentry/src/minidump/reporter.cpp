#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "crash_handler.hpp"
#include "dump_server.hpp"
#include "protocol.hpp"
#include "sentry/event.hpp"
#include "sentry/minidump.hpp"
#include "system/process.hpp"
#include "unix_socket.hpp"

extern char** environ;

namespace sentry::minidump {

struct Reporter::State {
  std::shared_ptr<Client> client;
  pid_t server = 0;
  std::string socket_name;
  std::mutex mutex;
  std::condition_variable changed;
  bool connected = false;
  bool stopping = false;
  std::thread keeper;

  // Reaches the server without holding up start-up, then keeps the
  // connection alive until the reporter is released or the server is gone.
  void keep_connection() {
    pthread_setname_np(pthread_self(), "crash-reporter");
    const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    int connection = -1;
    while (connection < 0) {
      auto attempt = connect_to(socket_name);
      if (attempt) {
        if (peer_pid(*attempt) == server) {
          connection = *attempt;
          break;
        }
        ::close(*attempt);
      }
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return stopping; })) return;
      if (std::chrono::steady_clock::now() > deadline) {
        client->debug("the crash-reporter server could not be reached; native crashes will not be dumped");
        return;
      }
    }
    crash_handler::arm(connection, server);
    {
      std::lock_guard lock(mutex);
      connected = true;
    }
    changed.notify_all();
    client->debug("connected to the crash-reporter server");
    const Ping ping;
    while (true) {
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, kKeepAliveInterval, [&] { return stopping; })) break;
      lock.unlock();
      if (::send(connection, &ping, sizeof ping, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof ping && errno != EAGAIN) {
        client->debug("lost the crash-reporter server; native crashes will not be dumped");
        break;
      }
    }
    crash_handler::disarm();
    ::close(connection);
  }
};

namespace {

std::expected<pid_t, std::string> spawn_server(const std::string& program, const std::string& socket_name) {
  const std::string flag = std::string(kServerFlag) + "=" + socket_name;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    return std::unexpected("cannot start the crash-reporter server " + program + ": " + std::strerror(error));
  }
  return pid;
}

std::expected<Reporter, std::string> start_application_side(std::shared_ptr<Client> client) {
  const auto program = sys::current_executable();
  if (program.empty()) return std::unexpected("the program's own file cannot be found");
  if (auto installed = crash_handler::install(); !installed) return std::unexpected(installed.error());
  auto state = std::make_unique<Reporter::State>();
  state->client = std::move(client);
  state->socket_name = "tessavondri-crash-" + new_event_id();
  auto server = spawn_server(program.string(), state->socket_name);
  if (!server) {
    crash_handler::uninstall();
    return std::unexpected(server.error());
  }
  state->server = *server;
  state->client->debug("crash-reporter server started as process " + std::to_string(*server));
  state->keeper = std::thread([raw = state.get()] { raw->keep_connection(); });
  return Reporter(std::move(state));
}

}  // namespace

Reporter::Reporter(std::unique_ptr<State> state) : state_(std::move(state)) {}
Reporter::Reporter(Reporter&&) noexcept = default;
Reporter& Reporter::operator=(Reporter&&) noexcept = default;

Reporter::~Reporter() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  if (state_->keeper.joinable()) state_->keeper.join();
  crash_handler::uninstall();
}

bool Reporter::wait_until_connected(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->connected; });
}

std::expected<Reporter, std::string> start(std::shared_ptr<Client> client) {
  // Every argument counts, as in the program's own role test.
  for (const std::string_view argument : sys::process_arguments()) {
    if (!argument.starts_with(kServerFlag)) continue;
    const auto rest = argument.substr(kServerFlag.size());
    const auto name = rest.starts_with('=') ? rest.substr(1) : std::string_view{};
    return std::unexpected(run_dump_server(client, name));
  }
  return start_application_side(std::move(client));
}

}  // namespace sentry::minidump
