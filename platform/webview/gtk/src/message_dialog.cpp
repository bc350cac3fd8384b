/*
 * Shows a GTK message dialog and reports the user's choice through a callback. The standard button
 * sets use GTK's own buttons, while the custom sets add buttons whose labels are escaped. The
 * callback and the answer for a plain close travel in a heap PendingMessage that both signal
 * handlers share. A response maps to an answer and then destroys the dialog, and destroy answers
 * if nothing did yet and frees the PendingMessage.
 */
#include <string>

#include "dialogs.hpp"

namespace webview::gtk {
namespace {

struct PendingMessage {
  std::move_only_function<void(MessageAnswer)> done;
  MessageAnswer when_closed;  // closing the dialog without a button

  // done is moved out and emptied before it is called, so the destroy that follows a response, or
  // any re-entry, finds nothing left to call.
  void answer(MessageAnswer answer) {
    if (!done) return;
    auto taken = std::move(done);
    done = nullptr;
    taken(answer);
  }
};

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
    case MessageKind::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

// Closing the dialog counts as the negative choice: YesNo gives No, the sets with Cancel give
// Cancel, and the Ok-only sets give Ok.
MessageAnswer closed_answer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
    case MessageButtons::OkCancelCustom: return MessageAnswer::Cancel;
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::Ok:
    case MessageButtons::OkCustom: break;
  }
  return MessageAnswer::Ok;
}

// Button labels are mnemonics; a custom label shows its underscores as written.
std::string literal_label(const std::optional<std::string>& label, const char* fallback) {
  // The fallback stays a mnemonic, so "_Cancel" underlines C. A custom label "a_b" becomes "a__b"
  // and shows one literal underscore.
  if (!label) return fallback;
  std::string out;
  for (char c : *label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// The standard sets come with GTK's own, translated labels.
GtkButtonsType standard_buttons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return GTK_BUTTONS_OK;
    case MessageButtons::OkCancel: return GTK_BUTTONS_OK_CANCEL;
    case MessageButtons::YesNo: return GTK_BUTTONS_YES_NO;
    case MessageButtons::OkCustom:
    case MessageButtons::OkCancelCustom: break;
  }
  // The custom sets start with no buttons; add_custom_buttons supplies them.
  return GTK_BUTTONS_NONE;
}

void add_custom_buttons(GtkDialog* dialog, const MessageDialogOptions& options) {
  if (options.buttons == MessageButtons::OkCancelCustom)
    gtk_dialog_add_button(dialog, literal_label(options.cancel_label, "_Cancel").c_str(), GTK_RESPONSE_CANCEL);
  if (options.buttons == MessageButtons::OkCustom || options.buttons == MessageButtons::OkCancelCustom)
    gtk_dialog_add_button(dialog, literal_label(options.ok_label, "_OK").c_str(), GTK_RESPONSE_OK);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& pending = *static_cast<PendingMessage*>(data);
  switch (response) {
    case GTK_RESPONSE_OK: pending.answer(MessageAnswer::Ok); break;
    case GTK_RESPONSE_CANCEL: pending.answer(MessageAnswer::Cancel); break;
    case GTK_RESPONSE_YES: pending.answer(MessageAnswer::Yes); break;
    case GTK_RESPONSE_NO: pending.answer(MessageAnswer::No); break;
    // Any other response, such as the window being closed, gets the answer for a plain close.
    default: pending.answer(pending.when_closed); break;
  }
  // Destroying the dialog fires on_destroy, which frees the pending state.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also reached when the owner window takes the dialog down with it.
void on_destroy(GtkWidget*, gpointer data) {
  // The only place the state is freed, because destroy is reached however the dialog goes away.
  auto* pending = static_cast<PendingMessage*>(data);
  pending->answer(pending->when_closed);
  delete pending;
}

}  // namespace

void open_message_dialog(GtkWindow* parent, const MessageDialogOptions& options,
                         std::move_only_function<void(MessageAnswer)> done) {
  // Without a parent the dialog is neither modal nor tied to another window.
  const auto flags = parent ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags(0);
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, message_type(options.kind), standard_buttons(options.buttons),
                                             "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  add_custom_buttons(GTK_DIALOG(dialog), options);
  auto* pending = new PendingMessage{std::move(done), closed_answer(options.buttons)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_widget_show(dialog);
}

}  // namespace webview::gtk
