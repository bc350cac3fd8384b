/*
 * Carries out the save_text_file command. save reads the `contents` and `defaultName` arguments,
 * shows a save dialog filtered to .txt files, and writes the text to the chosen path.
 * save_text_file sends save's result, whether a value or an error's text, through the invocation's
 * resolver. Each failing step returns its own error unchanged.
 */
#include "save_text_file.hpp"

#include "system/file_replace.hpp"
#include "webview/dialog.hpp"

namespace tessavondri {
namespace {

std::expected<webview::Json, std::string> save(const webview::Invocation& invocation) {
  auto contents = invocation.arg<std::string>("contents");
  if (!contents) return std::unexpected(contents.error());
  auto default_name = invocation.arg<std::string>("defaultName");
  if (!default_name) return std::unexpected(default_name.error());

  webview::FileDialogOptions options;
  options.mode = webview::FileDialogMode::Save;
  options.file_name = *default_name;
  options.filters = {webview::FileFilter{"Text", {"txt"}}};
  auto chosen = invocation.app.show_file_dialog(options);
  if (!chosen) return std::unexpected(chosen.error());
  // Cancelling the dialog or getting an empty selection replies false, not an error, and nothing
  // is written.
  if (!*chosen || (*chosen)->empty()) return false;

  auto path = (*chosen)->front().to_path();
  if (!path) return std::unexpected(path.error());
  if (auto written = sys::replace_file_contents(*path, *contents); !written)
    return std::unexpected(written.error());
  return true;
}

}  // namespace

void save_text_file(webview::Invocation invocation) { invocation.resolver.reply(save(invocation)); }

}  // namespace tessavondri
