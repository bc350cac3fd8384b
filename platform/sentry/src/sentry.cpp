/*
 * Holds the process-wide client in an atomic shared_ptr so any thread can fetch it. init() binds a
 * new client and returns a guard; releasing the guard unbinds the client and closes it. The free
 * functions forward to the bound client and do nothing when none is bound.
 */
#include "sentry/sentry.hpp"

#include <atomic>

#include "panic_integration.hpp"

namespace sentry {
namespace {

// Never destroyed: a panic during static destruction must still find it.
std::atomic<std::shared_ptr<Client>>& bound() {
  static auto* client = new std::atomic<std::shared_ptr<Client>>();
  return *client;
}

}  // namespace

ClientGuard::~ClientGuard() { release(); }

ClientGuard& ClientGuard::operator=(ClientGuard&& other) noexcept {
  if (this != &other) {
    release();
    client_ = std::move(other.client_);
  }
  return *this;
}

void ClientGuard::release() {
  if (!client_) return;
  auto expected = client_;
  // The compare-exchange clears the binding only if it still points at this guard's client.
  // Releasing an older guard after a newer init() therefore leaves the newer client bound.
  bound().compare_exchange_strong(expected, nullptr);
  client_->close(client_->options().shutdown_timeout);
  client_.reset();
}

ClientGuard init(Options options) {
  auto client = std::make_shared<Client>(std::move(options));
  bound().store(client);
  install_panic_integration();
  return ClientGuard(std::move(client));
}

std::shared_ptr<Client> current_client() { return bound().load(); }

void configure_scope(const std::function<void(Scope&)>& change) {
  if (auto client = current_client()) client->configure_scope(change);
}

std::string capture_message(std::string_view message, Level level) {
  if (auto client = current_client()) return client->capture_message(message, level);
  return {};
}

bool flush(std::chrono::milliseconds timeout) {
  if (auto client = current_client()) return client->flush(timeout);
  // With no client nothing is pending, so the flush counts as done.
  return true;
}

}  // namespace sentry
