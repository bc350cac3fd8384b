/*
 * Holds tags, extras and breadcrumbs and merges them into outgoing events. Values the event
 * already has take precedence over the scope's.
 */
#include "sentry/scope.hpp"

#include <chrono>

namespace sentry {

void Scope::set_tag(std::string_view key, std::string_view value) {
  tags_.insert_or_assign(std::string(key), std::string(value));
}

void Scope::set_extra(std::string_view key, nlohmann::json value) {
  extra_[std::string(key)] = std::move(value);
}

// A zero maximum keeps no breadcrumbs at all. Otherwise the oldest are dropped once there are more
// than the maximum, and each one is stamped with the wall clock when it is added.
void Scope::add_breadcrumb(Breadcrumb crumb) {
  if (max_breadcrumbs_ == 0) return;
  breadcrumbs_.push_back({{"timestamp", rfc3339(std::chrono::system_clock::now())},
                          {"category", std::move(crumb.category)},
                          {"message", std::move(crumb.message)},
                          {"level", level_name(crumb.level)}});
  while (breadcrumbs_.size() > max_breadcrumbs_) breadcrumbs_.pop_front();
}

void Scope::apply_to(nlohmann::json& event) const {
  auto& tags = event["tags"];
  if (!tags.is_object()) tags = nlohmann::json::object();
  for (const auto& [key, value] : tags_) {
    if (!tags.contains(key)) tags[key] = value;
  }
  auto& extra = event["extra"];
  if (!extra.is_object()) extra = nlohmann::json::object();
  for (const auto& [key, value] : extra_.items()) {
    if (!extra.contains(key)) extra[key] = value;
  }
  // Replaces any breadcrumbs the event already had.
  if (!breadcrumbs_.empty()) {
    event["breadcrumbs"] = {{"values", nlohmann::json(breadcrumbs_)}};
  }
}

}  // namespace sentry
