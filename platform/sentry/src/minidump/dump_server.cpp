#include "dump_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client_message.hpp"
#include "minidump_writer.hpp"
#include "process_snapshot.hpp"
#include "protocol.hpp"
#include "unix_socket.hpp"

namespace sentry::minidump {
namespace {

constexpr std::chrono::milliseconds kUploadLimit{5000};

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

bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

std::filesystem::path dump_folder() {
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / "Crashes";
}

std::expected<std::filesystem::path, std::string> write_dump(const std::string& bytes) {
  const auto folder = dump_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  const auto path = folder / (new_uuid() + ".dmp");
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return std::unexpected("cannot write " + path.string());
  return path;
}

void report_crash(Client& client, int connection, const CrashMessage& crash) {
  auto snapshot = snapshot_process(crash);
  // The application waits for this before it dies; it goes as soon as the
  // snapshot is taken, and the dump is written and sent after.
  const Ack ack;
  ::send(connection, &ack, sizeof ack, MSG_NOSIGNAL);
  if (!snapshot) {
    client.debug("no minidump: " + snapshot.error());
    return;
  }
  const auto bytes = minidump_bytes(*snapshot);
  const auto path = write_dump(bytes);
  if (!path) {
    client.debug("no minidump: " + path.error());
    return;
  }
  client.debug("minidump written to " + path->string());
  client.capture_event({{"level", level_name(Level::fatal)}},
                       {Attachment{path->filename().string(), "event.minidump", bytes}});
  if (client.flush(kUploadLimit)) {
    std::error_code ec;
    std::filesystem::remove(*path, ec);
  }
}

// Serves one connection until the application closes it or falls silent.
void serve(Client& client, int connection, pid_t application) {
  while (readable_within(connection, kSilenceLimit)) {
    std::array<std::uint8_t, sizeof(CrashMessage)> buffer;
    const auto got = ::recv(connection, buffer.data(), buffer.size(), 0);
    if (got <= 0) return;
    if (const auto message = read_crash_message(std::span(buffer).first(static_cast<std::size_t>(got)), application))
      report_crash(client, connection, *message);
  }
  client.debug("the application has been silent too long");
}

}  // namespace

std::string run_dump_server(const std::shared_ptr<Client>& client, std::string_view socket_name) {
  client->configure_scope([](Scope& scope) { scope.set_extra("event.process", "crash-reporter"); });
  if (!valid_socket_name(socket_name)) return "the crash-reporter server was given no valid socket name";
  const pid_t application = ::getppid();
  auto listener = listen_on(socket_name);
  if (!listener) return listener.error();
  {
    const Fd listening(*listener);
    client->debug("crash-reporter server serving process " + std::to_string(application));
    // Only the process that launched us is served; anyone else is turned away.
    while (readable_within(listening.get(), kSilenceLimit)) {
      const Fd connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.get() < 0) continue;
      if (peer_pid(connection.get()) != application) {
        client->debug("turned away a connection from another process");
        continue;
      }
      serve(*client, connection.get(), application);
      break;
    }
  }
  client->debug("the application is gone; the crash-reporter server ends");
  client->close(client->options().shutdown_timeout);
  std::exit(0);
}

}  // namespace sentry::minidump
