/*
 * The constructor binds and listens, then starts an acceptor thread that polls the listener and
 * gives each accepted socket its own thread. Each such thread reads one request, records it in
 * requests_, hands it to the handler with a send callback, and closes the socket. requests()
 * returns a copy taken under the mutex, so tests can read it while connections are still running.
 * The destructor sets stopping_, then joins the acceptor and every connection thread before it
 * closes the listener.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 inside the test's own process: one
// thread per connection, one request per connection, answered by a handler.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sys::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // Names are compared exactly with the stored lower-case names, so callers must pass lower case;
  // the first match wins.
  const std::string* header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return &v;
    return nullptr;
  }
};

// Writes the response through `send`; returns when done. `send` returns false
// once the client has gone.
using Handler = std::function<void(const ReceivedRequest&, const std::function<bool(std::string_view)>& send)>;

class LoopbackServer {
 public:
  // Port 0 takes any free port; throws when the port cannot be bound.
  explicit LoopbackServer(Handler handler, std::uint16_t port = 0) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
      ::close(listener_);
      throw std::runtime_error("cannot listen on port " + std::to_string(port));
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // The acceptor sees stopping_ within one 50 ms poll. Each connection thread ends only when its
  // handler returns, so the destructor waits for every handler.
  ~LoopbackServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd fd{listener_, POLLIN, 0};
      // The 50 ms timeout keeps the loop checking stopping_ even when no client connects.
      if (::poll(&fd, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  static bool read_more(int fd, std::string& buffer) {
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  void serve(int fd) {
    std::string buffer;
    std::size_t end;
    // Reads until the blank line that ends the headers. A client that closes before sending it
    // gets no handler call and no recorded request.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!read_more(fd, buffer)) return void(::close(fd));
    ReceivedRequest request;
    std::size_t line_end = buffer.find("\r\n");
    const std::string request_line = buffer.substr(0, line_end);
    request.method = request_line.substr(0, request_line.find(' '));
    // The target lies between the first and last space. For "GET /x HTTP/1.1" the method has size
    // 3 and the last space is at 6, giving substr(4, 2) = "/x".
    request.target =
        request_line.substr(request.method.size() + 1, request_line.rfind(' ') - request.method.size() - 1);
    std::size_t length = 0;
    for (std::size_t at = line_end + 2; at < end; at = line_end + 2) {
      line_end = buffer.find("\r\n", at);
      const std::string line = buffer.substr(at, line_end - at);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (name == "content-length") length = std::stoul(value);
      request.headers.emplace_back(std::move(name), std::move(value));
    }
    // The body is read up to Content-Length. If the client stops sending early, substr keeps only
    // what arrived.
    while (buffer.size() < end + 4 + length)
      if (!read_more(fd, buffer)) break;
    request.body = buffer.substr(end + 4, length);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so requests() already shows a request whose response is
      // still being written.
      requests_.push_back(request);
    }
    handler_(request, [fd](std::string_view data) {
      while (!data.empty()) {
        // MSG_NOSIGNAL makes a send to a departed client return an error instead of raising
        // SIGPIPE. Partial sends loop until all the data is out.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    });
    ::close(fd);
  }

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the acceptor thread reads it while the destructor's thread writes it.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace sys::testing
