/*
 * Turns download progress into JSON events and runs each as a script in the calling page,
 * addressed by the page's callback number.
 */
#include "page_events.hpp"

namespace webview::plugins::updater {

void PageEvents::started(std::optional<std::uint64_t> content_length) const {
  // An unknown length is sent as contentLength null.
  send({{"event", "Started"}, {"data", {{"contentLength", content_length ? Json(*content_length) : Json()}}}});
}

void PageEvents::progress(std::size_t chunk_length) const {
  send({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
}

void PageEvents::finished() const { send({{"event", "Finished"}}); }

void PageEvents::send(const Json& event) const {
  // Without an onEvent number from the page, no event is sent.
  if (!channel_) return;
  std::string script =
      "window.__WEBVIEW__.__updaterEvent(" + std::to_string(*channel_) + "," + event.dump() + ")";
  // A page that has gone meanwhile just misses the event.
  app_.run_in_page(page_, std::move(script));
}

}  // namespace webview::plugins::updater
