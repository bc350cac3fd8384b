#pragma once
// Download events for the page. The page names a callback of its own by a
// number (`onEvent`); each event is evaluated into the calling page as
// window.__WEBVIEW__.__updaterEvent(<number>, {event, data}), where the
// updater's page API hands it to the callback.
#include <cstdint>
#include <optional>
#include <string>

#include "webview/app.hpp"
#include "webview/json.hpp"

namespace webview::plugins::updater {

class PageEvents {
 public:
  PageEvents(AppHandle app, PageRef page, std::optional<std::int64_t> channel)
      : app_(std::move(app)), page_(std::move(page)), channel_(channel) {}

  void started(std::optional<std::uint64_t> content_length) const;
  void progress(std::size_t chunk_length) const;
  void finished() const;

 private:
  void send(const Json& event) const;

  AppHandle app_;
  PageRef page_;
  std::optional<std::int64_t> channel_;
};

}  // namespace webview::plugins::updater
