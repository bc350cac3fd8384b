#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "sentry/dsn.hpp"

namespace sentry {

struct Options {
  // Left unset, the client takes SENTRY_DSN; without either it sends nothing.
  std::optional<Dsn> dsn;
  // Always the program's own: SENTRY_RELEASE and SENTRY_ENVIRONMENT are not read.
  std::string release;
  std::string environment;
  // Writes the client's "[sentry] " lines to standard error.
  bool debug = false;
  // One session for the life of the client.
  bool auto_session_tracking = false;
  std::size_t max_breadcrumbs = 100;
  std::chrono::milliseconds shutdown_timeout{2000};
};

}  // namespace sentry
