#pragma once
// The client bound to the whole process, and what the rest of the program
// calls on it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sentry/client.hpp"
#include "sentry/options.hpp"

namespace sentry {

// Keeps the client bound; releasing it unbinds and closes the client within
// its shutdown limit.
class ClientGuard {
 public:
  explicit ClientGuard(std::shared_ptr<Client> client) : client_(std::move(client)) {}
  ~ClientGuard();
  ClientGuard(ClientGuard&& other) noexcept = default;
  ClientGuard& operator=(ClientGuard&& other) noexcept;
  ClientGuard(const ClientGuard&) = delete;
  ClientGuard& operator=(const ClientGuard&) = delete;

  const std::shared_ptr<Client>& client() const { return client_; }

 private:
  void release();
  std::shared_ptr<Client> client_;
};

// Starts a client, binds it to the process and turns panics on every thread
// into fatal events from now on.
ClientGuard init(Options options);

// The bound client, or null.
std::shared_ptr<Client> current_client();

void configure_scope(const std::function<void(Scope&)>& change);
std::string capture_message(std::string_view message, Level level);
bool flush(std::chrono::milliseconds timeout);

}  // namespace sentry
