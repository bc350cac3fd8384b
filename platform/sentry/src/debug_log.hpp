#pragma once
#include <string_view>

namespace sentry {

// The client's own diagnostics: single "[sentry] " lines on standard error,
// written only when debug output is on.
class DebugLog {
 public:
  explicit DebugLog(bool on) : on_(on) {}
  bool on() const { return on_; }
  void line(std::string_view text) const;

 private:
  bool on_;
};

}  // namespace sentry
