#pragma once
#include <chrono>
#include <string>

namespace sentry {

// A release-health session as another process needs it to end the session
// for it (the dump server, when its application crashed).
struct SessionSnapshot {
  std::string sid;
  std::chrono::system_clock::time_point started;
  unsigned errors = 0;
  bool open = false;            // not yet ended as exited or crashed
  bool init_delivered = false;  // the service has the session's first update
};

}  // namespace sentry
