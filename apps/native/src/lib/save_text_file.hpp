#pragma once
#include "webview/invoke.hpp"

namespace tessavondri {

// The command `save_text_file`: asks the user for a place in a save dialog and
// writes `contents` there. Replies true when written, false when the dialog
// was cancelled, otherwise the error's text. Runs in a runtime task, whose
// worker it holds while the dialog is open.
void save_text_file(webview::Invocation invocation);

}  // namespace tessavondri
