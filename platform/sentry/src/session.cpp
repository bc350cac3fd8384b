#include "session.hpp"

#include "sentry/event.hpp"

namespace sentry {
namespace {

bool has_unhandled_exception(const nlohmann::json& event) {
  const auto values = event.find("exception");
  if (values == event.end() || !values->contains("values")) return false;
  for (const auto& exception : (*values)["values"]) {
    const auto mechanism = exception.find("mechanism");
    if (mechanism != exception.end() && mechanism->value("handled", true) == false) return true;
  }
  return false;
}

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
  if (has_unhandled_exception(event)) status_ = "crashed";
  return true;
}

bool Session::end() {
  if (!open()) return false;
  status_ = "exited";
  return true;
}

nlohmann::json Session::take_update() {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_steady_;
  nlohmann::json update = {
      {"sid", sid_},
      {"init", !init_sent_},
      {"started", rfc3339(started_)},
      {"timestamp", rfc3339(std::chrono::system_clock::now())},
      {"status", status_},
      {"errors", errors_},
      {"duration", elapsed.count()},
      {"attrs", {{"release", release_}, {"environment", environment_}}},
  };
  init_sent_ = true;
  return update;
}

}  // namespace sentry
