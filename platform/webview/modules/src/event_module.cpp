/*
 * Lets pages listen for, stop listening to, and emit named events. One EventBus, created per
 * event_module call, is shared through a shared_ptr by the four command handlers and the
 * page_ended hook. `listen` records a Listener against the calling page. `emit` and `emit_to` pick
 * the matching listeners and send each page a script that calls the handler the page registered.
 * `page_ended` drops the listeners of a document once it has ended, so reloads do not pile up
 * listeners. The mutex guards only the listener list.
 */
#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "module_plugins.hpp"
#include "webview/manifests.hpp"

namespace webview::modules {
namespace {

// `id` is unique across the bus and is what `unlisten` takes. `handler` is echoed back in the
// delivery script.
struct Listener {
  std::uint64_t id;
  std::string event;
  PageRef page;
  std::uint64_t handler;  // the page's callback number, counted per document
};

// The pages' listeners; events reach them as scripts run in their page, and
// they end with their document.
class EventBus {
 public:
  std::uint64_t listen(std::string event, PageRef page, std::uint64_t handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 because of the pre-increment, and they are never reused, even after a
    // listener is removed.
    listeners_.push_back({++last_id_, std::move(event), std::move(page), handler});
    return last_id_;
  }

  void end_page(const PageRef& page) {
    std::lock_guard lock(mutex_);
    // Called from page_ended, so a reloaded or closed document keeps no listeners.
    std::erase_if(listeners_, [&](const Listener& l) { return l.page.ends_with(page); });
  }

  void unlisten(std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // Both the id and the event name must match. An unknown id, or the wrong name, removes nothing
    // and is not reported as an error.
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
  }

  // Delivers to the listeners of `event`, in `window` only when one is named.
  void emit(const AppHandle& app, std::string_view event, const Json& payload, const std::string* window) {
    // The targets are copied under the lock, and run_in_page is called only after the lock is
    // released, so page scripts never run while the bus is locked.
    std::vector<Listener> targets;
    {
      std::lock_guard lock(mutex_);
      std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(targets),
                   [&](const Listener& l) { return l.event == event && (!window || l.page.window == *window); });
    }
    for (Listener& l : targets) {
      const Json message{{"event", l.event}, {"id", l.id}, {"payload", payload}};
      // ASCII-only JSON is a valid script literal whatever the payload holds.
      app.run_in_page(std::move(l.page), "window.__WEBVIEW__.event.__deliver(" + std::to_string(l.handler) + ", " +
                                             message.dump(-1, ' ', true, Json::error_handler_t::replace) + ");");
    }
  }

 private:
  std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::vector<Listener> listeners_;
};

// Names as pages use them: letters, digits and "-", "/", ":", "_".
std::expected<std::string, std::string> event_name(const Invocation& inv) {
  auto name = inv.arg<std::string>("event");
  if (!name) return name;
  // An empty name is rejected. The cast to unsigned char keeps isalnum defined for bytes above
  // 127, and those bytes then fail the check.
  const bool valid = !name->empty() && std::all_of(name->begin(), name->end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
  if (!valid) return std::unexpected("invalid event name \"" + *name + "\"");
  return name;
}

}  // namespace

Plugin event_module() {
  auto bus = std::make_shared<EventBus>();
  Plugin plugin;
  plugin.name = "event";
  plugin.manifest = &manifests::event_manifest();
  plugin.commands["listen"] = [bus](Invocation inv) {
    auto name = event_name(inv);
    auto handler = inv.arg<std::uint64_t>("handler");
    // Only one error is reported; a bad name is reported before a bad handler.
    if (!name || !handler) return void(inv.resolver.reject(!name ? name.error() : handler.error()));
    inv.resolver.resolve(bus->listen(*name, inv.page(), *handler));
  };
  plugin.commands["unlisten"] = [bus](Invocation inv) {
    auto name = event_name(inv);
    auto id = inv.arg<std::uint64_t>("eventId");
    if (!name || !id) return void(inv.resolver.reject(!name ? name.error() : id.error()));
    bus->unlisten(*name, *id);
    inv.resolver.resolve(nullptr);
  };
  plugin.commands["emit"] = [bus](Invocation inv) {
    auto name = event_name(inv);
    if (!name) return void(inv.resolver.reject(name.error()));
    // A missing payload is sent as null. The null window means every window's listeners receive
    // the event.
    bus->emit(inv.app, *name, inv.args.value("payload", Json()), nullptr);
    inv.resolver.resolve(nullptr);
  };
  plugin.commands["emit_to"] = [bus](Invocation inv) {
    auto name = event_name(inv);
    auto target = inv.arg<std::string>("target");
    if (!name || !target) return void(inv.resolver.reject(!name ? name.error() : target.error()));
    // `&*target` points into the local expected value, which outlives this emit call.
    bus->emit(inv.app, *name, inv.args.value("payload", Json()), &*target);
    inv.resolver.resolve(nullptr);
  };
  plugin.page_ended = [bus](const PageRef& page) { bus->end_page(page); };
  return plugin;
}

}  // namespace webview::modules
