#include "ipc_bridge.hpp"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "ipc_message.hpp"
#include "main_loop.hpp"
#include "system/panic.hpp"

namespace webview::gtk {

extern const std::string_view transport_script_text;

namespace {

constexpr const char* kHandlerName = "webview";

// A secret of this process that only the scripts it injects know.
const std::string& page_token() {
  static const std::string token = [] {
    std::array<unsigned char, 16> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      sys::panic("no random bytes for the page token");
    std::string hex;
    for (unsigned char b : bytes) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", b);
      hex += pair;
    }
    return hex;
  }();
  return token;
}

// Settles the page's call once, from any thread; the page itself is touched
// only on the main thread, and only if it is still the document that called.
Resolver::Sink reply_sink(NativeWindow& window, std::uint64_t callback) {
  return [target = window.weak_from_this(), document = window.document, callback](bool ok, Json value) {
    std::string script = reply_script(callback, ok, value);
    post_to_main_loop([target, document, callback, script = std::move(script)] {
      const std::shared_ptr<NativeWindow> caller = target.lock();
      if (!caller || caller->document != document || caller->pending.erase(callback) == 0) return;
      run_in_page(*caller, script);
    });
  };
}

void deliver(NativeWindow& window, PageMessage message) {
  // A reused id stays with the call that holds it.
  if (auto* bad = std::get_if<BadCall>(&message)) {
    if (window.pending.insert(bad->callback).second)
      reply_sink(window, bad->callback)(false, Json(std::move(bad->error)));
    return;
  }
  auto* call = std::get_if<PageCall>(&message);
  if (!call || !window.pending.insert(call->callback).second) return;
  // The origin is where the view is, never what the page claims.
  const char* uri = webkit_web_view_get_uri(window.view);
  window.host->handle_invocation({std::move(call->command), std::move(call->args), window.label, window.label,
                                  origin_of_page(uri ? uri : ""), reply_sink(window, call->callback)});
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  try {
    const std::unique_ptr<gchar, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
    const std::string_view body(text.get());
    // Without the token it did not come through the transport: dropped unanswered.
    if (!body.starts_with(page_token())) return;
    PageMessage message = parse_page_message(body.substr(page_token().size()));
    deliver(*static_cast<NativeWindow*>(data), std::move(message));
  } catch (...) {
    sys::report_escaped(std::current_exception(), "page message");
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& window = *static_cast<NativeWindow*>(data);
  ++window.document;
  window.pending.clear();
  window.host->document_committed(window.label);
}

}  // namespace

std::string transport_script() {
  return std::string(transport_script_text) + "('" + kHandlerName + "', " + std::to_string(kMaxMessageUnits) + ", '" +
         page_token() + "');";
}

void connect_bridge(NativeWindow& window) {
  const std::string signal = std::string("script-message-received::") + kHandlerName;
  g_signal_connect(window.content, signal.c_str(), G_CALLBACK(on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler(window.content, kHandlerName);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

}  // namespace webview::gtk
