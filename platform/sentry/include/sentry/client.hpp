#pragma once
// The crash-reporting client: prepares events, keeps the process's scope and
// session, and hands envelopes to its transport.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sentry/envelope.hpp"
#include "sentry/event.hpp"
#include "sentry/options.hpp"
#include "sentry/scope.hpp"
#include "sentry/session.hpp"

namespace sentry {

class Transport;
class Session;
class DebugLog;

struct CaptureExtras {
  std::vector<Attachment> attachments;
  // Another process's session that ends, crashed, with this event: the dump
  // server's report of its application's crash.
  std::optional<SessionSnapshot> ends_session;
  // Told once, on the transport's thread, what became of the envelope; not
  // told for one it had no room for or abandoned at shutdown.
  DeliveryCallback on_delivery;
};

class Client {
 public:
  explicit Client(Options options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const Options& options() const { return options_; }
  // False when the client has no DSN: it then sends nothing.
  bool enabled() const { return transport_ != nullptr; }

  // Returns the event id; the event is sent in the background.
  std::string capture_event(nlohmann::json event, CaptureExtras extras = {});
  std::string capture_message(std::string_view message, Level level);
  // Ends another process's session as crashed when no event goes with it.
  void end_crashed_session(const SessionSnapshot& session);
  // Told the session's state now and after every change, under the client's
  // lock; an empty watcher stops it.
  void watch_session(std::function<void(const SessionSnapshot&)> watcher);
  void configure_scope(const std::function<void(Scope&)>& change);

  bool flush(std::chrono::milliseconds timeout);
  // Ends the session, sends what is pending within the limit and stops.
  void close(std::chrono::milliseconds timeout);

  // A "[sentry] " line, written only when debug output is on.
  void debug(std::string_view line) const;

 private:
  Options options_;
  std::unique_ptr<DebugLog> log_;
  std::mutex mutex_;
  Scope scope_;
  nlohmann::json contexts_;
  std::unique_ptr<Session> session_;
  std::function<void(const SessionSnapshot&)> session_watcher_;
  std::unique_ptr<Transport> transport_;
  bool closed_ = false;

  void session_changed();
  void on_init_delivered(Delivery delivery);
};

}  // namespace sentry
