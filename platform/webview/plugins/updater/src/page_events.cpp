#include "page_events.hpp"

#include "webview/backend.hpp"

namespace webview::plugins::updater {

void PageEvents::started(std::optional<std::uint64_t> content_length) const {
  send({{"event", "Started"}, {"data", {{"contentLength", content_length ? Json(*content_length) : Json()}}}});
}

void PageEvents::progress(std::size_t chunk_length) const {
  send({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
}

void PageEvents::finished() const { send({{"event", "Finished"}}); }

void PageEvents::send(const Json& event) const {
  if (!channel_) return;
  std::string script =
      "window.__WEBVIEW__.__updaterEvent(" + std::to_string(*channel_) + "," + event.dump() + ")";
  // A window closed meanwhile just misses the event.
  app_.post_to_main([app = app_, window = window_, script = std::move(script)] {
    (void)app.backend().evaluate_script(window, script);
  });
}

}  // namespace webview::plugins::updater
