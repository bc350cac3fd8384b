#pragma once
// What the process adds to every event: tags, extra values and breadcrumbs.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sentry/event.hpp"

namespace sentry {

struct Breadcrumb {
  std::string category;
  std::string message;
  Level level = Level::info;
};

class Scope {
 public:
  explicit Scope(std::size_t max_breadcrumbs) : max_breadcrumbs_(max_breadcrumbs) {}

  void set_tag(std::string_view key, std::string_view value);
  void set_extra(std::string_view key, nlohmann::json value);
  // Keeps the newest breadcrumbs only, at most the configured number.
  void add_breadcrumb(Breadcrumb crumb);

  // Merges the scope into an event; values the event already has win.
  void apply_to(nlohmann::json& event) const;

 private:
  std::size_t max_breadcrumbs_;
  std::map<std::string, std::string, std::less<>> tags_;
  nlohmann::json extra_ = nlohmann::json::object();
  std::deque<nlohmann::json> breadcrumbs_;
};

}  // namespace sentry
