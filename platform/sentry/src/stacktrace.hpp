#pragma once
#include <nlohmann/json.hpp>

namespace sentry {

// The calling thread's frames as an event's stacktrace: instruction addresses,
// oldest call first, for the service to symbolicate with the event's module
// list. The capturing frame itself is left out.
nlohmann::json current_stacktrace();

}  // namespace sentry
