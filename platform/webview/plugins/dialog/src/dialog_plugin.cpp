/*
 * Builds the "dialog" plug-in from its name, its manifest and its page script, then registers the
 * message commands and the file commands on it.
 */
#include "webview/plugins/dialog.hpp"
#include "webview/manifests.hpp"

#include "commands.hpp"

namespace webview::plugins {

extern const std::string_view dialog_page_script;

Plugin dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.manifest = &manifests::dialog_manifest();
  plugin.page_script = std::string(dialog_page_script);
  dialog::add_message_commands(plugin);
  dialog::add_file_commands(plugin);
  return plugin;
}

}  // namespace webview::plugins
