#pragma once
// Event payloads as the service reads them.
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sentry {

enum class Level { debug, info, warning, error, fatal };

std::string_view level_name(Level level);

// 32 lower-case hex digits: a random version-4 UUID without dashes.
std::string new_event_id();
// The same kind of UUID in its dashed form, as sessions carry it.
std::string new_uuid();

// RFC 3339 in UTC with microseconds, e.g. "2024-05-01T12:00:00.000123Z".
std::string rfc3339(std::chrono::system_clock::time_point when);

nlohmann::json message_event(Level level, std::string_view message);

// An exception the program did not handle (a panic or an escaped C++ exception).
nlohmann::json unhandled_exception_event(std::string_view type, std::string_view value,
                                         std::string_view unit);

}  // namespace sentry
