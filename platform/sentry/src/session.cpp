/*
 * Tracks one release-health session and builds its update payloads. A session is open while its
 * status is "ok". record() counts error events and turns the status to crashed on an unhandled
 * exception; end() turns it to exited. take_update() measures duration on the steady clock, while
 * crashed_session_update builds another process's closing update from a snapshot.
 */
#include "session.hpp"

#include <algorithm>

#include "sentry/event.hpp"

namespace sentry {
namespace {

nlohmann::json session_update(std::string_view sid, bool init, std::chrono::system_clock::time_point started,
                              std::string_view status, unsigned errors, double duration, std::string_view release,
                              std::string_view environment) {
  return {
      {"sid", sid},
      {"init", init},
      {"started", rfc3339(started)},
      {"timestamp", rfc3339(std::chrono::system_clock::now())},
      {"status", status},
      {"errors", errors},
      {"duration", duration},
      {"attrs", {{"release", release}, {"environment", environment}}},
  };
}

// An exception counts as unhandled only when its mechanism says handled: false. A missing
// mechanism or flag counts as handled.
bool has_unhandled_exception(const nlohmann::json& event) {
  const auto values = event.find("exception");
  if (values == event.end() || !values->contains("values")) return false;
  for (const auto& exception : (*values)["values"]) {
    const auto mechanism = exception.find("mechanism");
    if (mechanism != exception.end() && mechanism->value("handled", true) == false) return true;
  }
  return false;
}

// An event without a level counts as error level, and an event with an exception counts whatever
// its level.
bool is_error(const nlohmann::json& event) {
  const auto level = event.value("level", std::string(level_name(Level::error)));
  return level == level_name(Level::error) || level == level_name(Level::fatal) ||
         event.contains("exception");
}

}  // namespace

Session::Session(std::string release, std::string environment)
    : sid_(new_uuid()),
      release_(std::move(release)),
      environment_(std::move(environment)),
      started_(std::chrono::system_clock::now()),
      started_steady_(std::chrono::steady_clock::now()) {}

bool Session::record(const nlohmann::json& event) {
  if (!open() || !is_error(event)) return false;
  ++errors_;
  // After this the session is no longer open, so later events are neither counted nor able to
  // change its status.
  if (has_unhandled_exception(event)) status_ = "crashed";
  return true;
}

bool Session::end() {
  if (!open()) return false;
  status_ = "exited";
  return true;
}

SessionSnapshot Session::snapshot() const {
  return {.sid = sid_, .started = started_, .errors = errors_, .open = open(), .init_delivered = init_delivered_};
}

nlohmann::json Session::take_update() {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_steady_;
  // init is true only on the first call, however many updates follow.
  auto update = session_update(sid_, !init_sent_, started_, status_, errors_, elapsed.count(), release_, environment_);
  init_sent_ = true;
  return update;
}

nlohmann::json crashed_session_update(const SessionSnapshot& session, std::string_view release,
                                      std::string_view environment) {
  // A snapshot carries only the wall-clock start, so the duration uses the system clock. A clock
  // set back could make it negative, which is why it is clamped at zero.
  const std::chrono::duration<double> elapsed = std::chrono::system_clock::now() - session.started;
  // errors + 1 counts the crash itself as an error.
  return session_update(session.sid, !session.init_delivered, session.started, "crashed", session.errors + 1,
                        std::max(0.0, elapsed.count()), release, environment);
}

}  // namespace sentry
