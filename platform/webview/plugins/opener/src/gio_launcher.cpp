/*
 * Implements the Launcher on a Linux desktop through GIO. An address goes to the default
 * application GIO picks for its scheme. A local path is turned into a file URI and opened the same
 * way. An item is shown by calling ShowItems on the file manager found on the session bus. Each
 * method blocks until GIO or the bus answers and reports failure as text instead of throwing.
 */
#include <gio/gio.h>

#include "webview/plugins/opener.hpp"

namespace webview::plugins {
namespace {

// Joins the caller's context with GLib's message. A failed call that left the GError unset still
// yields text, such as "no session bus: unknown error".
std::unexpected<std::string> failure(std::string_view what, const GError* error) {
  return std::unexpected(std::string(what) + ": " + (error ? error->message : "unknown error"));
}

class GioLauncher final : public Launcher {
 public:
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    // g_autoptr frees the GError on every return, including after failure() has copied its
    // message.
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
      return failure("could not open " + uri, error);
    return {};
  }

  std::expected<void, std::string> show_item(const std::filesystem::path& item) override {
    g_autoptr(GError) error = nullptr;
    // g_filename_to_uri accepts only absolute filenames, so a relative path ends here. The
    // returned string is freed when the scope ends.
    g_autofree gchar* uri = g_filename_to_uri(item.c_str(), nullptr, &error);
    if (!uri) return failure("not a local path", error);
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return failure("no session bus", error);
    // ShowItems takes a null-terminated array of URIs and a startup id. "^as" builds the string
    // array from this C array, and the empty string is the startup id.
    const gchar* uris[] = {uri, nullptr};
    // A timeout of -1 uses the connection's default. If no one owns the name and the bus cannot
    // start it, the reply is null and the caller can fall back.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) return failure("the file manager did not answer", error);
    return {};
  }

  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) return failure("not a local path", error);
    // A path is opened through the same default-handler route as an address, so its error text
    // carries the file URI.
    return open_uri(uri);
  }
};

}  // namespace

// A shared_ptr lets each command closure and each detached task keep the launcher alive.
std::shared_ptr<Launcher> system_launcher() { return std::make_shared<GioLauncher>(); }

}  // namespace webview::plugins
