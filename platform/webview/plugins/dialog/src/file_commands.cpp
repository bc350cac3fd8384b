// open and save: the chosen path (or paths) as text, null when cancelled.
#include <filesystem>
#include <system_error>

#include "arguments.hpp"
#include "commands.hpp"
#include "webview/dialog.hpp"

namespace webview::plugins::dialog {
namespace {

namespace fs = std::filesystem;

// Shared error wording for every extension that is not a string or fails usable_extension.
constexpr std::string_view kExtensionShape = R"(an extension such as "txt" or "tar.gz", or "*" for every file)";

// The backend turns an extension into the pattern "*.<extension>", so glob
// characters and separators would change what it matches.
bool usable_extension(std::string_view extension) {
  // "*" alone is allowed through, so a filter can match every file. A "*" inside a longer
  // extension is still refused below.
  if (extension == "*") return true;
  // The explicit length of 7 keeps the trailing NUL in the set. Built from the bare literal, the
  // view would stop at that NUL and let NUL bytes through.
  constexpr std::string_view kReserved("/\\*?[]\0", 7);
  // An empty extension is refused, and so is one with a leading dot, because ".png" would become
  // "*..png". "tar.gz" passes, since the dot is neither leading nor reserved.
  return !extension.empty() && extension.front() != '.' && extension.find_first_of(kReserved) == std::string_view::npos;
}

// Validates one filter object, using `name` (such as "options.filters[0]") as the prefix in every
// error. The name must be present and short enough to show. The extensions must be a non-empty
// array of usable strings, and the first fault found ends the read.
std::expected<FileFilter, std::string> read_filter(const Invocation& inv, const Json& value, const std::string& name) {
  if (!value.is_object())
    return std::unexpected(invalid_argument_text(inv.command, name, "an object with a name and extensions"));
  auto filter_name = member<std::string>(inv, value, "name", name + ".name");
  if (!filter_name) return std::unexpected(filter_name.error());
  // member turns both an absent name and a JSON null into none, so a null name is also reported as
  // missing.
  if (!*filter_name) return std::unexpected(missing_argument_text(inv.command, name + ".name"));
  if (auto shown = check_shown(inv, name + ".name", **filter_name); !shown) return std::unexpected(shown.error());

  const std::string list_name = name + ".extensions";
  auto list = value.find("extensions");
  // Only an absent key counts as missing here; a null or non-array value is reported as invalid on
  // the next line.
  if (list == value.end()) return std::unexpected(missing_argument_text(inv.command, list_name));
  if (!list->is_array() || list->empty())
    return std::unexpected(invalid_argument_text(inv.command, list_name, "a non-empty list of extensions"));
  FileFilter filter{std::move(**filter_name), {}};
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& extension = (*list)[i];
    const std::string item = list_name + "[" + std::to_string(i) + "]";
    // is_string is tested first, so get_ref is only ever called on a string. A number such as 7
    // gets the same message as a bad extension.
    if (!extension.is_string() || !usable_extension(extension.get_ref<const std::string&>()))
      return std::unexpected(invalid_argument_text(inv.command, item, kExtensionShape));
    if (auto shown = check_shown(inv, item, extension.get_ref<const std::string&>()); !shown)
      return std::unexpected(shown.error());
    filter.extensions.push_back(extension.get<std::string>());
  }
  return filter;
}

// An empty array is valid and yields no filters. The index goes into each filter's error name, so
// the page can see which filter failed.
std::expected<std::vector<FileFilter>, std::string> read_filters(const Invocation& inv, const Json& value) {
  if (!value.is_array())
    return std::unexpected(invalid_argument_text(inv.command, "options.filters", "a list of filters"));
  std::vector<FileFilter> filters;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto filter = read_filter(inv, value[i], "options.filters[" + std::to_string(i) + "]");
    if (!filter) return std::unexpected(filter.error());
    filters.push_back(std::move(*filter));
  }
  return filters;
}

// An existing folder starts the dialog there; otherwise the last part is the
// proposed name and the rest, when given, must be an existing folder.
std::expected<void, std::string> apply_default_path(const Invocation& inv, const std::string& text,
                                                    FileDialogOptions& options) {
  constexpr std::string_view kName = "options.defaultPath";
  // A path with an embedded NUL is refused before it is measured or handed to the file system.
  if (text.find('\0') != std::string::npos) return std::unexpected(invalid_argument_text(inv.command, kName, "a path"));
  if (auto shown = check_shown(inv, kName, text); !shown) return std::unexpected(shown.error());
  const fs::path path(text);
  std::error_code error;
  // The error_code overload makes an unreadable or missing path test false instead of throwing.
  // For example, "/" or an existing absolute folder only sets the starting directory.
  if (path.is_absolute() && fs::is_directory(path, error)) {
    options.directory = path;
    return {};
  }
  // A trailing separator leaves no file name, so "<folder>/missing/" proposes no name. It still
  // goes on to check its parent, "<folder>/missing".
  if (path.has_filename()) options.file_name = path.filename().string();
  // A bare name such as "report.tar.gz" proposes only the name and leaves the directory unset.
  if (!path.has_parent_path()) return {};
  // A relative path with folders, such as "sub/x.txt", is refused. The file name set above does
  // not matter, because the caller drops these options on any error.
  if (!path.is_absolute())
    return std::unexpected(invalid_argument_text(inv.command, kName, "an absolute path or a bare file name"));
  if (!fs::is_directory(path.parent_path(), error))
    return std::unexpected("command " + inv.command + " cannot start in " + path.parent_path().string() +
                           ": the folder does not exist");
  options.directory = path.parent_path();
  return {};
}

// Reads the optional "options" object in a fixed order: title, defaultPath, filters, then the
// open-only flags. The first error found is returned, and no dialog is shown for it.
std::expected<FileDialogOptions, std::string> read_options(const Invocation& inv, FileDialogMode mode) {
  auto given = inv.optional_arg<Json>("options");
  if (!given) return std::unexpected(given.error());
  // An absent "options" argument reads as an empty object, which leaves every field at its
  // default.
  const Json object = given->value_or(Json::object());
  if (!object.is_object()) return std::unexpected(invalid_argument_text(inv.command, "options", "an object"));

  FileDialogOptions options;
  options.mode = mode;
  // The calling window becomes the dialog's parent.
  options.parent = inv.window_label;
  auto title = member<std::string>(inv, object, "title", "options.title");
  if (!title) return std::unexpected(title.error());
  if (*title) {
    if (auto shown = check_shown(inv, "options.title", **title); !shown) return std::unexpected(shown.error());
    options.title = std::move(*title);
  }
  auto default_path = member<std::string>(inv, object, "defaultPath", "options.defaultPath");
  if (!default_path) return std::unexpected(default_path.error());
  if (*default_path) {
    if (auto applied = apply_default_path(inv, **default_path, options); !applied)
      return std::unexpected(applied.error());
  }
  // An absent or null "filters" key leaves the filter list as it was; any other value must be a
  // list of filters.
  if (auto filters = object.find("filters"); filters != object.end() && !filters->is_null()) {
    auto read = read_filters(inv, *filters);
    if (!read) return std::unexpected(read.error());
    options.filters = std::move(*read);
  }
  // Save never reads "multiple" or "directory", so even a wrongly typed value is ignored there.
  if (mode == FileDialogMode::Open) {
    auto multiple = member<bool>(inv, object, "multiple", "options.multiple");
    if (!multiple) return std::unexpected(multiple.error());
    auto directory = member<bool>(inv, object, "directory", "options.directory");
    if (!directory) return std::unexpected(directory.error());
    options.multiple = multiple->value_or(false);
    options.directories = directory->value_or(false);
  }
  return options;
}

// The page receives JSON, which holds only UTF-8, while a file name may be any
// bytes.
bool is_utf8(const std::string& text) {
  // The JSON library refuses to serialize a string that is not valid UTF-8 and throws type_error
  // instead. The dumped text itself is thrown away.
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// Turns the backend's answer into the reply value. No answer, or an empty list, means the user
// cancelled and gives null. Every location must convert to a path and must be UTF-8, or the whole
// reply becomes an error.
std::expected<Json, std::string> chosen_paths(std::optional<std::vector<DialogLocation>> chosen, bool many) {
  if (!chosen || chosen->empty()) return nullptr;
  Json paths = Json::array();
  for (const DialogLocation& location : *chosen) {
    auto path = location.to_path();
    if (!path) return std::unexpected(path.error());
    std::string text = path->string();
    if (!is_utf8(text))
      return std::unexpected(std::string("the chosen file name is not UTF-8 text, so the page cannot receive it"));
    paths.push_back(std::move(text));
  }
  if (many) return paths;
  // Without `many` the reply is the first path as a single string, even if the backend returned
  // several.
  return paths.front();
}

// Each handler checks its options up front and rejects the call if they are bad, without opening a
// dialog. Otherwise it hands the options to the app and returns. The reply is sent later, from the
// dialog's answer callback.
CommandHandler file_command(FileDialogMode mode) {
  return [mode](Invocation inv) {
    auto options = read_options(inv, mode);
    if (!options) {
      inv.resolver.reject(options.error());
      return;
    }
    using Chosen = std::optional<std::vector<DialogLocation>>;
    // The resolver is captured by value, so the callback still holds it after this handler and its
    // Invocation are gone.
    auto answer = [resolver = inv.resolver, many = options->multiple](Chosen chosen) {
      resolver.reply(chosen_paths(std::move(chosen), many));
    };
    inv.app.show_file_dialog(std::move(*options), std::move(answer));
  };
}

}  // namespace

void add_file_commands(Plugin& plugin) {
  plugin.commands.emplace("open", file_command(FileDialogMode::Open));
  plugin.commands.emplace("save", file_command(FileDialogMode::Save));
}

}  // namespace webview::plugins::dialog
