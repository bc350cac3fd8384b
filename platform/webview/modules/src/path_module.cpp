// Lexical path operations for pages, and the app's own folders.
#include <filesystem>

#include "module_plugins.hpp"
#include "webview/manifests.hpp"

namespace webview::modules {
namespace {

namespace fs = std::filesystem;

// A missing or non-string "path" argument yields inv.arg's own error text.
std::expected<fs::path, std::string> path_arg(const Invocation& inv) {
  auto text = inv.arg<std::string>("path");
  if (!text) return std::unexpected(text.error());
  return fs::path(*text);
}

std::expected<std::vector<fs::path>, std::string> paths_arg(const Invocation& inv) {
  auto list = inv.arg<Json>("paths");
  if (!list) return std::unexpected(list.error());
  // One non-string item, as in ["a", 3], rejects the whole list with this single message.
  const auto fail = [&] { return std::unexpected(invalid_argument_text(inv.command, "paths", "a list of strings")); };
  if (!list->is_array()) return fail();
  std::vector<fs::path> out;
  for (const Json& item : *list) {
    if (!item.is_string()) return fail();
    out.emplace_back(item.get<std::string>());
  }
  return out;
}

// "." for the empty path, as for a path that cancels itself out.
std::string normal_text(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  // For example, "a/.." normalizes to an empty path and is answered as ".".
  return normal.empty() ? "." : normal.string();
}

// "a/b/" names b, as "a/b" does.
fs::path last_named(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // "a/b/" normalizes with an empty file name, so its parent "a/b" is taken instead. "/" has no
  // relative part and stays as it is.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

Answer basename(const Invocation& inv) {
  auto path = path_arg(inv);
  if (!path) return std::unexpected(path.error());
  auto ext = inv.optional_arg<std::string>("ext");
  if (!ext) return std::unexpected(ext.error());
  std::string name = last_named(*path).filename().string();
  // For "/", the file name is empty, so the call fails instead of answering "".
  if (name.empty() || name == "." || name == "..") return std::unexpected("path has no file name: " + path->string());
  // The extension is stripped only from a longer name. "/a/b/.txt" with ext ".txt" keeps ".txt"
  // rather than answering "".
  if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
    name.resize(name.size() - (*ext)->size());
  return name;
}

Answer dirname(const Invocation& inv) {
  auto path = path_arg(inv);
  if (!path) return std::unexpected(path.error());
  const fs::path normal = last_named(*path);
  // "c.txt" has an empty parent, and "/" is its own parent; both fail.
  const fs::path parent = normal.parent_path();
  if (parent.empty() || parent == normal) return std::unexpected("path has no parent: " + path->string());
  return parent.string();
}

Answer extname(const Invocation& inv) {
  auto path = path_arg(inv);
  if (!path) return std::unexpected(path.error());
  // Only the last component counts, so "/a.d/README" has no extension. "archive.tar.gz" gives
  // ".gz", and substr(1) drops the dot to answer "gz".
  const std::string extension = path->filename().extension().string();
  if (extension.empty()) return std::unexpected("path has no extension: " + path->string());
  return extension.substr(1);
}

Answer is_absolute(const Invocation& inv) {
  auto path = path_arg(inv);
  if (!path) return std::unexpected(path.error());
  return path->is_absolute();
}

Answer join(const Invocation& inv) {
  auto paths = paths_arg(inv);
  if (!paths) return std::unexpected(paths.error());
  fs::path joined;
  // An absolute part replaces what came before: ["a", "/abs", "x"] gives "/abs/x". An empty list
  // joins to an empty path, answered as ".".
  for (const fs::path& part : *paths) joined /= part;
  return normal_text(joined);
}

Answer normalize(const Invocation& inv) {
  auto path = path_arg(inv);
  if (!path) return std::unexpected(path.error());
  return normal_text(*path);
}

// Later absolute parts replace what came before, as in joining.
Answer resolve(const Invocation& inv) {
  auto paths = paths_arg(inv);
  if (!paths) return std::unexpected(paths.error());
  std::error_code error;
  // Relative parts land under the process's working folder, for example ["rel"] gives
  // current_path()/rel.
  fs::path resolved = fs::current_path(error);
  if (error) return std::unexpected("the current folder is unknown: " + error.message());
  for (const fs::path& part : *paths) resolved /= part;
  return normal_text(resolved);
}

// Only these four names are known; any other name, such as "Desktop", is an error.
std::expected<fs::path, std::string> base_directory(const AppHandle& app, std::string_view name) {
  if (name == "AppData") return app.app_data_dir();
  if (name == "AppLocalData") return app.app_local_data_dir();
  if (name == "AppLog") return app.app_log_dir();
  if (name == "Temp") {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) return std::unexpected("the temporary folder is unknown: " + error.message());
    return temp;
  }
  return std::unexpected("unknown base directory: " + std::string(name));
}

// Neither an absolute path nor one whose ".." climbs above its start may lead
// out of the base folder.
bool stays_inside(const fs::path& tail) {
  if (tail.is_absolute()) return false;
  const fs::path normal = tail.lexically_normal();
  // A path escapes only if, after normalizing, its first component is "..". For example,
  // "cache/../../other" normalizes to "../other" and is refused, while "..cache/x" begins with an
  // ordinary name and is allowed. An empty path stays at the base.
  return normal.empty() || *normal.begin() != "..";
}

Answer resolve_directory(const Invocation& inv) {
  auto directory = inv.arg<std::string>("directory");
  if (!directory) return std::unexpected(directory.error());
  auto tail = inv.optional_arg<std::string>("path");
  if (!tail) return std::unexpected(tail.error());
  // The path is checked before the base is looked up, so an escaping path gets this refusal even
  // when the directory name is also unknown.
  if (*tail && !stays_inside(**tail)) return std::unexpected("path must stay inside the base directory: " + **tail);
  auto base = base_directory(inv.app, *directory);
  if (!base) return std::unexpected(base.error());
  // Without a path, the answer is the base alone. "cache/.." gives the base with a trailing
  // separator.
  return normal_text(*tail ? *base / **tail : *base);
}

}  // namespace

Plugin path_module() {
  Plugin plugin;
  plugin.name = "path";
  plugin.manifest = &manifests::path_manifest();
  plugin.commands["basename"] = answered(basename);
  plugin.commands["dirname"] = answered(dirname);
  plugin.commands["extname"] = answered(extname);
  plugin.commands["is_absolute"] = answered(is_absolute);
  plugin.commands["join"] = answered(join);
  plugin.commands["normalize"] = answered(normalize);
  plugin.commands["resolve"] = answered(resolve);
  plugin.commands["resolve_directory"] = answered(resolve_directory);
  return plugin;
}

}  // namespace webview::modules
