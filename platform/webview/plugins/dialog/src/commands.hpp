#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins::dialog {

// message, ask and confirm.
void add_message_commands(Plugin& plugin);
// open and save.
void add_file_commands(Plugin& plugin);

}  // namespace webview::plugins::dialog
