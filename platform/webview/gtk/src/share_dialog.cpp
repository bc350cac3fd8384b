/*
 * Shows a share dialog that never nests a main loop: the text sits in a read-only, word-wrapped
 * view, with Copy and Close buttons. show_share_dialog puts a copy of the text and the completion
 * callback in a heap OpenShare shared by two signal handlers. The response handler copies to the
 * clipboard only for Copy and destroys the dialog for every response. The destroy handler runs the
 * callback. free_share deletes the OpenShare when the destroy connection is released.
 */
#include "share_dialog.hpp"

#include <string>
#include <utility>

namespace webview::gtk {
namespace {

// Positive, so it cannot clash with GTK's predefined responses, which are all negative.
constexpr int kCopyResponse = 1;

struct OpenShare {
  std::string text;
  std::move_only_function<void()> done;
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* share = static_cast<OpenShare*>(data);
  if (response == kCopyResponse)
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), share->text.data(),
                           static_cast<gint>(share->text.size()));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* share = static_cast<OpenShare*>(data);
  // std::exchange empties `done` before calling it, so a second destroy emission finds nothing to
  // run.
  if (share->done) std::exchange(share->done, nullptr)();
}

// Given as the destroy notify of the "destroy" connection, so the response handler may use the
// state until the dialog is gone.
void free_share(gpointer data, GClosure*) { delete static_cast<OpenShare*>(data); }

GtkWidget* read_only_view(const std::string& text) {
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.data(), static_cast<gint>(text.size()));
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scroller), view);
  gtk_widget_set_vexpand(scroller, TRUE);
  return scroller;
}

}  // namespace

void show_share_dialog(GtkWindow* parent, const ShareRequest& request, std::move_only_function<void()> done) {
  // Signals instead of gtk_dialog_run: no nested loop, so the bridge is never
  // entered again from inside a call.
  const auto flags = parent ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags(0);
  GtkWidget* dialog = gtk_dialog_new_with_buttons(request.title ? request.title->c_str() : "Share", parent, flags,
                                                  "Copy", kCopyResponse, "Close", GTK_RESPONSE_CLOSE, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 480, 320);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kCopyResponse);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), read_only_view(request.text), TRUE,
                     TRUE, 0);
  // The text is copied, so the caller's request need not outlive this call.
  auto* share = new OpenShare{request.text, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), share);
  // The destroy handler owns the state: it goes when the dialog does.
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), share, free_share, static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
}

}  // namespace webview::gtk
