#pragma once
// One release-health session: started with the client, updated by error
// events, ended as exited at shutdown or as crashed by an unhandled error.
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sentry/session.hpp"

namespace sentry {

class Session {
 public:
  Session(std::string release, std::string environment);

  // Counts an event against the session; true when the session changed.
  bool record(const nlohmann::json& event);
  // Ends a session that is still open as exited; true when it was open.
  bool end();
  bool open() const { return status_ == "ok"; }
  void mark_init_delivered() { init_delivered_ = true; }
  SessionSnapshot snapshot() const;

  // The session's current state as an update; the first update carries init.
  nlohmann::json take_update();

 private:
  std::string sid_;
  std::string release_;
  std::string environment_;
  std::chrono::system_clock::time_point started_;
  std::chrono::steady_clock::time_point started_steady_;
  std::string status_ = "ok";
  unsigned errors_ = 0;
  bool init_sent_ = false;
  bool init_delivered_ = false;
};

// The closing update of another process's open session, ended by a crash that
// counts as one more error. It carries init when the service never got the
// session's first update.
nlohmann::json crashed_session_update(const SessionSnapshot& session, std::string_view release,
                                      std::string_view environment);

}  // namespace sentry
