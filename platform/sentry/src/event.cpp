/*
 * Builds event payloads and the ids and timestamps that go with them. Ids are random version-4
 * UUID bytes from std::random_device. They are written as 32 hex digits for events, or in the
 * dashed 8-4-4-4-12 form. message_event and unhandled_exception_event set only the level and the
 * content; no id or timestamp is added here.
 */
#include "sentry/event.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

#include "hex.hpp"

namespace sentry {
namespace {

std::array<std::uint8_t, 16> random_uuid_bytes() {
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  // Each draw fills four bytes, low byte first, so four draws fill all 16.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const auto word = random();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  // Sets the version nibble to 4 and the top variant bits to 10, the marks of a random UUID.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return bytes;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::warning: return "warning";
    case Level::error: return "error";
    case Level::fatal: return "fatal";
  }
  // Reached only for a value outside the enumerators, which is reported as error.
  return "error";
}

std::string new_event_id() {
  return to_hex(random_uuid_bytes());
}

std::string new_uuid() {
  const auto hex = new_event_id();
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  // The count is split into whole seconds for gmtime_r and a six-digit fraction; e.g. 90,000,250
  // µs gives 90 s and ".000250".
  const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>(micros % 1'000'000));
  return text;
}

nlohmann::json message_event(Level level, std::string_view message) {
  return {{"level", level_name(level)}, {"message", {{"formatted", message}}}};
}

nlohmann::json unhandled_exception_event(std::string_view type, std::string_view value,
                                         std::string_view unit) {
  nlohmann::json mechanism = {{"type", "panic"}, {"handled", false}, {"data", {{"unit", unit}}}};
  nlohmann::json exception = {{"type", type}, {"value", value}, {"mechanism", mechanism}};
  return {{"level", level_name(Level::fatal)}, {"exception", {{"values", {exception}}}}};
}

}  // namespace sentry
