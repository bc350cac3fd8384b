#pragma once
// Native dialogs that answer later, through a callback on the main thread,
// while the loop goes on.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <vector>

#include "webview/dialog.hpp"

namespace webview::gtk {

// `parent` may be null: the dialog then has no owner.
void open_message_dialog(GtkWindow* parent, const MessageDialogOptions& options,
                         std::move_only_function<void(MessageAnswer)> done);

// Answers the chosen locations, or nothing when the user cancels.
void open_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::move_only_function<void(std::optional<std::vector<DialogLocation>>)> done);

}  // namespace webview::gtk
