/*
 * Client sends to the DSN in its options or SENTRY_DSN; without one, or when the transport's
 * thread cannot start, it stays disabled and captures only return an id. A capture completes the
 * event, applies the scope, and packs event, attachments and any session updates into one envelope
 * for the transport, all under mutex_, which also guards the scope, session and watcher. With
 * session tracking the first update goes out at construction. close ends the session once and
 * shuts the transport down; the destructor calls it.
 */
#include "sentry/client.hpp"

#include <algorithm>
#include <system_error>

#include "contexts.hpp"
#include "debug_log.hpp"
#include "http_settings.hpp"
#include "modules.hpp"
#include "sentry/version.hpp"
#include "session.hpp"
#include "transport.hpp"

namespace sentry {
namespace {

constexpr std::string_view kMinidumpAttachment = "event.minidump";

nlohmann::json sdk_info() { return {{"name", kSdkName}, {"version", kSdkVersion}}; }

std::optional<Dsn> dsn_from_environment(const DebugLog& log) {
  const auto text = process_environment("SENTRY_DSN");
  if (!text) return std::nullopt;
  auto dsn = parse_dsn(*text);
  if (!dsn) {
    log.line("SENTRY_DSN ignored: " + dsn.error());
    return std::nullopt;
  }
  return *dsn;
}

nlohmann::json envelope_header(const Dsn& dsn, std::string_view event_id) {
  nlohmann::json header = {{"dsn", dsn.to_string()},
                           {"sent_at", rfc3339(std::chrono::system_clock::now())},
                           {"sdk", sdk_info()}};
  // Session-only envelopes pass an empty id and carry no event_id.
  if (!event_id.empty()) header["event_id"] = event_id;
  return header;
}

}  // namespace

Client::Client(Options options)
    : options_(std::move(options)),
      log_(std::make_unique<DebugLog>(options_.debug)),
      scope_(options_.max_breadcrumbs),
      contexts_(device_and_os_contexts()) {
  // A DSN given in the options wins; the environment is read only without one.
  if (!options_.dsn) options_.dsn = dsn_from_environment(*log_);
  if (!options_.dsn) {
    log_->line("no DSN; nothing will be sent");
    return;
  }
  TransportSettings settings{.url = options_.dsn->envelope_url(),
                             .auth_header = options_.dsn->auth_header(),
                             .proxy = select_proxy(options_.dsn->scheme, process_environment),
                             .verify_tls = tls_verification_enabled(process_environment)};
  log_->line("enabled for " + options_.dsn->to_string() + ", release " + options_.release +
             ", environment " + options_.environment);
  try {
    transport_ = std::make_unique<Transport>(std::move(settings), *log_);
  } catch (const std::system_error& error) {
    // No thread, no sending; the program goes on without reports.
    log_->line(std::string("cannot start the transport; nothing will be sent: ") + error.what());
    return;
  }
  // Created only once the transport exists, so a disabled client never has a session.
  if (options_.auto_session_tracking) {
    session_ = std::make_unique<Session>(options_.release, options_.environment);
    Envelope envelope(envelope_header(*options_.dsn, {}));
    envelope.add_session(session_->take_update());
    // on_init_delivered runs later on the transport's thread and takes mutex_ itself.
    transport_->send(std::move(envelope), [this](Delivery delivery) { on_init_delivered(delivery); });
    log_->line("session started");
  }
}

Client::~Client() { close(options_.shutdown_timeout); }

std::string Client::capture_event(nlohmann::json event, CaptureExtras extras) {
  // Made before the lock so a disabled or closed client still returns an id, though nothing is
  // sent.
  const auto event_id = new_event_id();
  std::lock_guard lock(mutex_);
  if (!transport_ || closed_) return event_id;
  event["event_id"] = event_id;
  event["timestamp"] = rfc3339(std::chrono::system_clock::now());
  event["platform"] = "native";
  event["release"] = options_.release;
  event["environment"] = options_.environment;
  // These fields always replace the caller's; level and contexts only fill gaps, with error as the
  // default level.
  event["sdk"] = sdk_info();
  if (!event.contains("level")) event["level"] = level_name(Level::error);
  if (!event.contains("contexts")) event["contexts"] = contexts_;
  const bool carries_minidump = std::ranges::any_of(
      extras.attachments, [](const Attachment& a) { return a.attachment_type == kMinidumpAttachment; });
  // A dump names the crashed process's own modules; ours would only mislead.
  if (!carries_minidump) event["debug_meta"] = {{"images", loaded_module_images()}};
  // Applied after the client's own fields, so scope values cannot replace them.
  scope_.apply_to(event);

  Envelope envelope(envelope_header(*options_.dsn, event_id));
  envelope.add_event(event);
  for (const auto& attachment : extras.attachments) envelope.add_attachment(attachment);
  // A snapshot already ended is not ended a second time.
  if (extras.ends_session && extras.ends_session->open) {
    envelope.add_session(crashed_session_update(*extras.ends_session, options_.release, options_.environment));
  }
  // Only when record reports a change does the session update join the envelope and the watcher
  // hear of it.
  if (session_ && session_->record(event)) {
    envelope.add_session(session_->take_update());
    session_changed();
  }
  transport_->send(std::move(envelope), std::move(extras.on_delivery));
  log_->line("captured event " + event_id + " at level " + event["level"].get<std::string>());
  return event_id;
}

void Client::end_crashed_session(const SessionSnapshot& session) {
  std::lock_guard lock(mutex_);
  if (!transport_ || closed_ || !session.open) return;
  Envelope envelope(envelope_header(*options_.dsn, {}));
  envelope.add_session(crashed_session_update(session, options_.release, options_.environment));
  transport_->send(std::move(envelope));
}

void Client::watch_session(std::function<void(const SessionSnapshot&)> watcher) {
  std::lock_guard lock(mutex_);
  session_watcher_ = std::move(watcher);
  // The new watcher hears the current state at once when a session exists.
  session_changed();
}

void Client::session_changed() {
  if (session_watcher_ && session_) session_watcher_(session_->snapshot());
}

void Client::on_init_delivered(Delivery delivery) {
  // A refused or unsent first update leaves the session marked as not delivered.
  if (delivery != Delivery::accepted) return;
  std::lock_guard lock(mutex_);
  if (!session_) return;
  session_->mark_init_delivered();
  session_changed();
}

std::string Client::capture_message(std::string_view message, Level level) {
  return capture_event(message_event(level, message));
}

void Client::configure_scope(const std::function<void(Scope&)>& change) {
  std::lock_guard lock(mutex_);
  change(scope_);
}

bool Client::flush(std::chrono::milliseconds timeout) {
  // A disabled client has nothing pending, so flushing succeeds at once.
  if (!transport_) return true;
  const bool done = transport_->flush(timeout);
  log_->line(done ? "flushed" : "flush limit reached with envelopes pending");
  return done;
}

void Client::close(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(mutex_);
    // A second close, or one on a disabled client, does nothing more.
    if (closed_ || !transport_) {
      closed_ = true;
      return;
    }
    closed_ = true;
    // The final update is queued before the transport stops, so the shutdown can still send it.
    if (session_ && session_->end()) {
      Envelope envelope(envelope_header(*options_.dsn, {}));
      envelope.add_session(session_->take_update());
      transport_->send(std::move(envelope));
      session_changed();
    }
  }
  // Called outside the lock: delivery callbacks such as on_init_delivered take mutex_ on the
  // transport's thread, so holding it while the transport finishes could block both.
  transport_->shutdown(timeout);
  log_->line("client closed");
}

void Client::debug(std::string_view line) const { log_->line(line); }

}  // namespace sentry
