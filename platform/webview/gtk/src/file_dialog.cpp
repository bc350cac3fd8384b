/*
 * Shows a native GTK file chooser and later hands the chosen URIs, or nothing, to a callback.
 * open_file_dialog maps the options to an action, title, folder, name and filters, and keeps the
 * callback on the heap as user data of the response signal. on_response calls the callback,
 * deletes it and drops the dialog. Save dialogs confirm overwrites and may suggest a name, while
 * the other modes may allow several picks.
 */
#include <cctype>
#include <string>

#include "dialogs.hpp"

namespace webview::gtk {
namespace {

using FileAnswer = std::move_only_function<void(std::optional<std::vector<DialogLocation>>)>;

GtkFileChooserAction action_for(const FileDialogOptions& options) {
  if (options.mode == FileDialogMode::Save) return GTK_FILE_CHOOSER_ACTION_SAVE;
  // directories is only consulted when not saving.
  return options.directories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
}

// GTK 3 patterns are case-sensitive; "txt" becomes "*.[tT][xX][tT]".
std::string extension_pattern(std::string_view extension) {
  // "*" stays "*", matching every file.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      // Other characters pass unchanged, so "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

std::vector<DialogLocation> chosen_locations(GtkFileChooser* chooser) {
  std::vector<DialogLocation> locations;
  GSList* uris = gtk_file_chooser_get_uris(chooser);
  // Each location is built from a URI string, not a local path.
  for (GSList* item = uris; item; item = item->next) locations.push_back({static_cast<const char*>(item->data)});
  g_slist_free_full(uris, g_free);
  return locations;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<FileAnswer*>(data);
  std::optional<std::vector<DialogLocation>> answer;
  // Any response other than accept, such as cancel or closing the dialog, answers an empty
  // optional.
  if (response == GTK_RESPONSE_ACCEPT) answer = chosen_locations(GTK_FILE_CHOOSER(dialog));
  (*done)(std::move(answer));
  delete done;
  // Drops the reference from gtk_file_chooser_native_new, which kept the dialog alive until its
  // answer.
  g_object_unref(dialog);
}

}  // namespace

void open_file_dialog(GtkWindow* parent, const FileDialogOptions& options, FileAnswer done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr, parent,
                                                             action_for(options), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (options.mode == FileDialogMode::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.file_name) gtk_file_chooser_set_current_name(chooser, options.file_name->c_str());
  } else {
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  }
  if (options.directory) gtk_file_chooser_set_current_folder(chooser, options.directory->c_str());
  add_filters(chooser, options.filters);
  // Modal only when there is a parent to block.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new FileAnswer(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace webview::gtk
