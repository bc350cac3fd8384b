/*
 * Starts the out-of-process dump server and keeps it reachable for the crash handler. start() has
 * launch() create an abstract socket, connect to it and spawn this program's own executable with
 * the server flag and the listener as a fixed descriptor. It then starts the keep-alive thread,
 * installs and arms the crash handler, and publishes every session change to it. State is shared
 * by the Reporter and the keeper thread. The destructor undoes these steps in reverse order.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "crash_handler.hpp"
#include "protocol.hpp"
#include "sentry/event.hpp"
#include "sentry/minidump.hpp"
#include "system/process.hpp"
#include "unix_socket.hpp"

extern char** environ;

namespace sentry::minidump {

// Held through a unique_ptr so its address stays fixed when the Reporter moves, because the keeper
// thread keeps a raw pointer to it.
struct Reporter::State {
  std::shared_ptr<Client> client;
  pid_t server = 0;
  int connection = -1;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::thread keeper;

  // Keeps the connection alive until the reporter is released or the server
  // is gone.
  void keep_connection() {
    pthread_setname_np(pthread_self(), "crash-reporter");
    const Ping ping;
    while (true) {
      std::unique_lock lock(mutex);
      // With the predicate, wait_for returns true only once stopping is set. A full interval of
      // quiet therefore falls through to a ping, while stop_keeper ends the loop at once rather
      // than after up to one interval.
      if (changed.wait_for(lock, kKeepAliveInterval, [&] { return stopping; })) break;
      lock.unlock();
      // MSG_DONTWAIT keeps a full socket buffer from blocking the thread, and EAGAIN only skips
      // this ping. Any other failure, such as a closed peer, ends the loop. MSG_NOSIGNAL makes
      // that case an error instead of SIGPIPE.
      if (::send(connection, &ping, sizeof ping, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof ping && errno != EAGAIN) {
        client->debug("lost the crash-reporter server; native crashes will not be dumped");
        break;
      }
    }
    // Reached on both ways out of the loop: release of the reporter and loss of the server.
    crash_handler::disarm();
  }

  // Setting the flag under the mutex before notifying means the keeper either sees it in its
  // predicate or is woken by the notify, so it cannot slip between the two. The join is skipped
  // when no thread was started.
  void stop_keeper() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (keeper.joinable()) keeper.join();
  }
};

namespace {

// Flattens the session into the fixed wire layout. The id is copied up to 36 bytes: a longer one
// is cut, and a shorter one leaves the rest zero.
SessionState session_state(const SessionSnapshot& session) {
  SessionState state;
  state.open = session.open ? 1 : 0;
  state.errors = session.errors;
  state.init_delivered = session.init_delivered ? 1 : 0;
  state.started_us =
      std::chrono::duration_cast<std::chrono::microseconds>(session.started.time_since_epoch()).count();
  std::memcpy(state.sid, session.sid.data(), std::min(session.sid.size(), sizeof state.sid));
  return state;
}

// The server gets the listening socket, so it is being listened on before the
// server has even started.
std::expected<pid_t, std::string> spawn_server(const std::string& program, const std::string& socket_name,
                                               int listener) {
  const std::string flag = std::string(kServerFlag) + "=" + socket_name;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // An empty mask for the child, so the server does not inherit signals the calling thread had
  // blocked.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 has no close-on-exec flag, so it survives into the server, while the
  // listener itself, opened with SOCK_CLOEXEC, does not.
  posix_spawn_file_actions_adddup2(&actions, listener, kInheritedListener);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    return std::unexpected("cannot start the crash-reporter server " + program + ": " + std::strerror(error));
  }
  return pid;
}

// Connects before the server exists; the listen backlog holds that connection until the server
// accepts. Each failure path closes whatever descriptors were opened so far.
std::expected<std::unique_ptr<Reporter::State>, std::string> launch(const std::shared_ptr<Client>& client) {
  const auto program = sys::current_executable();
  if (program.empty()) return std::unexpected("the program's own file cannot be found");
  auto state = std::make_unique<Reporter::State>();
  state->client = client;
  const auto socket_name = "tessavondri-crash-" + new_event_id();
  auto listener = listen_on(socket_name);
  if (!listener) return std::unexpected(listener.error());
  // Queued until the server accepts; a crash from now on waits there for it.
  auto connection = connect_to(socket_name);
  if (!connection) {
    ::close(*listener);
    return std::unexpected("cannot connect to the crash-reporter socket: " + std::string(std::strerror(connection.error())));
  }
  state->connection = *connection;
  auto server = spawn_server(program.string(), socket_name, *listener);
  ::close(*listener);
  if (!server) {
    ::close(state->connection);
    return std::unexpected(server.error());
  }
  state->server = *server;
  return state;
}

// Used only while start() is failing after the server was spawned: it kills and reaps the server,
// then closes the connection.
void stop_server(const Reporter::State& state) {
  ::kill(state.server, SIGKILL);
  ::waitpid(state.server, nullptr, 0);
  ::close(state.connection);
}

}  // namespace

Reporter::Reporter(std::unique_ptr<State> state) : state_(std::move(state)) {}
Reporter::Reporter(Reporter&&) noexcept = default;
Reporter& Reporter::operator=(Reporter&&) noexcept = default;

// A moved-from Reporter has no state and does nothing. Session publishing stops first, then the
// keeper is joined, and the handler is uninstalled before the connection it was armed with is
// closed.
Reporter::~Reporter() {
  if (!state_) return;
  state_->client->watch_session({});
  state_->stop_keeper();
  crash_handler::uninstall();
  ::close(state_->connection);
}

std::expected<Reporter, std::string> start(std::shared_ptr<Client> client) {
  auto state = launch(client);
  if (!state) return std::unexpected(state.error());
  auto& s = **state;
  try {
    // std::thread throws system_error when no thread can be created. The server is already running
    // at that point, so it is killed and reaped.
    s.keeper = std::thread([raw = &s] { raw->keep_connection(); });
  } catch (const std::system_error& error) {
    stop_server(s);
    return std::unexpected(std::string("cannot start the crash-reporter keep-alive: ") + error.what());
  }
  if (auto installed = crash_handler::install(); !installed) {
    s.stop_keeper();
    stop_server(s);
    return std::unexpected(installed.error());
  }
  crash_handler::arm(s.connection, s.server);
  // Every later session change is converted to the wire form, so a crash message carries the
  // session as it last stood.
  s.client->watch_session([](const SessionSnapshot& session) { crash_handler::publish_session(session_state(session)); });
  s.client->debug("crash-reporter server started as process " + std::to_string(s.server));
  return Reporter(std::move(*state));
}

}  // namespace sentry::minidump
