#pragma once
// Native dialogs as the backends show them.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace webview {

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, OkCustom, OkCancelCustom };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageDialogOptions {
  std::optional<std::string> title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
  std::optional<std::string> parent;  // window label; none means no owner
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

enum class FileDialogMode { Open, Save };

struct FileDialogOptions {
  FileDialogMode mode = FileDialogMode::Open;
  std::optional<std::string> title;
  std::optional<std::string> file_name;
  std::optional<std::filesystem::path> directory;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directories = false;
  std::optional<std::string> parent;  // window label; none means no owner
};

// A location chosen in a file dialog: a file path, or a URI the system
// offered (which need not be a local file).
struct DialogLocation {
  std::string uri;

  static DialogLocation from_path(const std::filesystem::path& path);
  // The local file path, or why it is not one.
  std::expected<std::filesystem::path, std::string> to_path() const;
};

}  // namespace webview
