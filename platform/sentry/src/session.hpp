#pragma once
// One release-health session: started with the client, updated by error
// events, ended as exited at shutdown or as crashed by an unhandled error.
#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace sentry {

class Session {
 public:
  Session(std::string release, std::string environment);

  // Counts an event against the session; true when the session changed.
  bool record(const nlohmann::json& event);
  // Ends a session that is still open as exited; true when it was open.
  bool end();
  bool open() const { return status_ == "ok"; }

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
};

}  // namespace sentry
