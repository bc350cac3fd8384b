/*
 * Runs the crash-reporter side of the program. start_dump_server reads the socket name from the
 * process arguments, takes over a listening socket handed down by the application or listens
 * itself, opens a dump folder and starts a worker thread that serves one connection from the
 * application. A crash message from the application's pid makes the worker snapshot the process,
 * acknowledge, build a minidump, store it when it can and capture a fatal event carrying it.
 * serve_until_application_gone sends dumps left by earlier runs, waits for the worker, flushes and
 * closes the client, then exits. The worker holds a raw pointer to State, which joins it before
 * closing the listener.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "dump_folder.hpp"
#include "minidump_writer.hpp"
#include "process_snapshot.hpp"
#include "protocol.hpp"
#include "sentry/minidump.hpp"
#include "system/known_folders.hpp"
#include "system/process.hpp"
#include "unix_socket.hpp"

namespace sentry::minidump {
namespace {

// The longest each flush waits for pending uploads before going on.
constexpr std::chrono::milliseconds kUploadLimit{5000};
// Dumps of earlier runs sent at a start; older ones are dropped.
constexpr std::size_t kLeftoversKept = 8;
constexpr std::string_view kMinidumpAttachment = "event.minidump";

// Owns one descriptor and closes it on destruction when it is non-negative; copying is deleted so
// it is closed at most once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits once for input; an interrupted poll is retried with the full limit again. A timeout (0) or
// any other error gives false.
bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// The socket the application listened on for us, when it handed one over.
std::optional<int> inherited_listener(std::string_view name) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  int listening = 0;
  socklen_t flag_length = sizeof listening;
  // The inherited descriptor is used only if it is a Unix-domain socket that is already listening;
  // otherwise the caller creates its own listener.
  if (::getsockname(kInheritedListener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sun_family != AF_UNIX ||
      ::getsockopt(kInheritedListener, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) != 0 || !listening) {
    return std::nullopt;
  }
  // The returned length covers the family field plus the used part of sun_path, so subtracting the
  // path offset gives the bound name's exact size.
  const std::string_view bound(address.sun_path, length - offsetof(sockaddr_un, sun_path));
  // Only an abstract address is accepted: a leading NUL and then exactly the expected name, so for
  // name "abc" the bound bytes must be "\0abc", four in all.
  if (bound.size() != name.size() + 1 || bound[0] != '\0' || bound.substr(1) != name) return std::nullopt;
  ::fcntl(kInheritedListener, F_SETFD, FD_CLOEXEC);
  // Close-on-exec is set just above so programs this process starts do not inherit the listener.
  return kInheritedListener;
}

Attachment minidump_attachment(std::string name, std::string bytes) {
  return {std::move(name), std::string(kMinidumpAttachment), std::move(bytes)};
}

// Removes a stored dump once the service has it or has turned it down for good.
DeliveryCallback forget_when_done(std::shared_ptr<StoredDump> dump) {
  // The callback shares ownership of the stored dump until it runs. On not_sent the file stays in
  // the folder, so a later start can pick it up through claim_leftovers.
  return [dump = std::move(dump)](Delivery delivery) {
    if (delivery != Delivery::not_sent) dump->remove();
  };
}

}  // namespace

// Owned by DumpServer and used by the worker thread through a raw pointer; its destructor joins
// the worker first, so the listener is not closed while the worker still polls it.
struct DumpServer::State {
  std::shared_ptr<Client> client;
  // The only process whose connection and crash messages are accepted.
  pid_t application = 0;
  int listener = -1;
  std::optional<DumpFolder> folder;
  std::thread worker;

  ~State() {
    if (worker.joinable()) worker.join();
    if (listener >= 0) ::close(listener);
  }

  // A session with open == 0 means there is none to end. The sid is copied as the whole fixed
  // array, so its length is always sizeof sid.
  std::optional<SessionSnapshot> crashed_session(const SessionState& session) const {
    if (session.open == 0) return std::nullopt;
    return SessionSnapshot{.sid = std::string(session.sid, sizeof session.sid),
                           .started = std::chrono::system_clock::time_point(std::chrono::microseconds(session.started_us)),
                           .errors = session.errors,
                           .open = true,
                           .init_delivered = session.init_delivered != 0};
  }

  // Order matters: the snapshot is taken while the application still waits, and the
  // acknowledgement is sent whether or not the snapshot worked.
  void report_crash(int connection, const CrashMessage& crash) {
    auto snapshot = snapshot_process(crash);
    // The application waits for this before it dies; it goes as soon as the
    // snapshot is taken, and the dump is written and sent after.
    const Ack ack;
    ::send(connection, &ack, sizeof ack, MSG_NOSIGNAL);
    const auto session = crashed_session(crash.session);
    // Even with no dump, the crashed session is still ended and flushed so it is not left open.
    if (!snapshot) {
      client->debug("no minidump: " + snapshot.error());
      if (session) client->end_crashed_session(*session);
      client->flush(kUploadLimit);
      return;
    }
    auto bytes = minidump_bytes(*snapshot);
    CaptureExtras extras{.attachments = {}, .ends_session = session, .on_delivery = {}};
    // A fresh name for a dump kept only in memory; a stored dump takes its file's name instead.
    std::string name = new_uuid() + ".dmp";
    // Not kept on disk, the dump is still sent from memory.
    auto stored = folder ? folder->store(bytes) : std::unexpected(std::string("no dump folder"));
    // When stored, the file is deleted only after delivery succeeds or is refused for good.
    if (stored) {
      client->debug("minidump written to " + (folder->path() / (*stored)->name()).string());
      name = (*stored)->name();
      extras.on_delivery = forget_when_done(*stored);
    } else {
      client->debug("minidump kept in memory only: " + stored.error());
    }
    extras.attachments.push_back(minidump_attachment(std::move(name), std::move(bytes)));
    client->capture_event({{"level", level_name(Level::fatal)}}, std::move(extras));
    client->flush(kUploadLimit);
  }

  // Serves one connection until the application closes it or falls silent.
  void serve(int connection) {
    // One byte larger than a crash message, so an oversized message reaches the parser with a
    // length that cannot match.
    std::array<std::byte, sizeof(CrashMessage) + 1> buffer;
    while (readable_within(connection, kSilenceLimit)) {
      // MSG_TRUNC: the real length, so an oversized message is not taken for a whole one.
      const auto got = ::recv(connection, buffer.data(), buffer.size(), MSG_TRUNC);
      // Zero means the application closed the connection and negative means a receive error; both
      // end serving without the silence message.
      if (got <= 0) return;
      auto message = parse_client_message(std::span(buffer).first(std::min(static_cast<std::size_t>(got), buffer.size())));
      if (!message) {
        client->debug("ignored " + message.error());
        continue;
      }
      // Other message kinds and crash messages naming another pid are ignored, and the loop keeps
      // reading.
      if (const auto* crash = std::get_if<CrashMessage>(&*message); crash && crash->pid == application) {
        report_crash(connection, *crash);
      }
    }
    client->debug("the application has been silent too long");
  }

  // Runs on the worker thread. Failed accepts and connections from other processes are skipped
  // while the listener stays readable, and only the first connection from the application is
  // served.
  void accept_application() {
    pthread_setname_np(pthread_self(), "crash-server");
    // Only the process that launched us is served; anyone else is turned away.
    while (readable_within(listener, kSilenceLimit)) {
      const Fd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.get() < 0) continue;
      if (peer_pid(connection.get()) != application) {
        client->debug("turned away a connection from another process");
        continue;
      }
      serve(connection.get());
      return;
    }
  }

  // Runs on the calling thread while the worker may be serving. Unreadable dumps are skipped;
  // leftovers end no session because their session is unknown.
  void send_leftovers() {
    if (!folder) return;
    for (auto& dump : folder->claim_leftovers(kLeftoversKept)) {
      auto bytes = dump->read();
      if (!bytes) continue;
      client->debug("sending " + dump->name() + ", left by an earlier run");
      CaptureExtras extras{.attachments = {minidump_attachment(dump->name(), std::move(*bytes))},
                           .ends_session = std::nullopt,
                           .on_delivery = forget_when_done(dump)};
      client->capture_event({{"level", level_name(Level::fatal)}}, std::move(extras));
    }
  }
};

DumpServer::DumpServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
DumpServer::DumpServer(DumpServer&&) noexcept = default;
DumpServer& DumpServer::operator=(DumpServer&&) noexcept = default;
// Destroying the State joins the worker and closes the listener.
DumpServer::~DumpServer() = default;

// Never returns: the process exits with status 0 after the worker has finished and the client is
// closed.
void DumpServer::serve_until_application_gone() {
  state_->send_leftovers();
  if (state_->worker.joinable()) state_->worker.join();
  state_->client->debug("the application is gone; the crash-reporter server ends");
  state_->client->flush(kUploadLimit);
  state_->client->close(state_->client->options().shutdown_timeout);
  std::exit(0);
}

// Parses the flag, sets up the listener and folder, and starts the worker; any failure before the
// thread starts returns the reason and destroys the State.
std::expected<DumpServer, std::string> start_dump_server(std::shared_ptr<Client> client) {
  client->configure_scope([](Scope& scope) { scope.set_extra("event.process", "crash-reporter"); });
  std::string_view name;
  // Every argument counts, as in the program's own role test.
  const auto arguments = sys::process_arguments();
  for (const std::string_view argument : arguments) {
    // The first argument starting with the server flag decides; the flag followed by '=' and a
    // name gives that name, and the bare flag gives an empty name that validation rejects.
    if (!argument.starts_with(kServerFlag)) continue;
    const auto rest = argument.substr(kServerFlag.size());
    name = rest.starts_with('=') ? rest.substr(1) : std::string_view{};
    break;
  }
  if (!valid_socket_name(name)) return std::unexpected("the crash-reporter server was given no valid socket name");
  auto state = std::make_unique<DumpServer::State>();
  state->client = client;
  // Defaults to the parent process; an inherited listener can replace it below.
  state->application = ::getppid();
  if (auto inherited = inherited_listener(name)) {
    state->listener = *inherited;
    // Whoever listened is the application, even one gone before we asked
    // for our parent.
    if (const pid_t listened = peer_pid(*inherited); listened > 0) state->application = listened;
  } else {
    auto listening = listen_on(name);
    if (!listening) return std::unexpected(listening.error());
    state->listener = *listening;
  }
  // Without a temp directory or a usable folder, dumps are sent from memory only.
  if (auto temp = sys::user_temp_dir()) {
    auto folder = DumpFolder::open(*temp);
    if (folder) {
      state->folder.emplace(std::move(*folder));
    } else {
      client->debug("dumps are not kept on disk: " + folder.error());
    }
  }
  try {
    // The raw pointer stays valid because the State moves into the DumpServer and its destructor
    // joins this thread.
    state->worker = std::thread([raw = state.get()] { raw->accept_application(); });
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("cannot start the crash-reporter server's thread: ") + error.what());
  }
  client->debug("crash-reporter server serving process " + std::to_string(state->application));
  return DumpServer(std::move(state));
}

}  // namespace sentry::minidump
