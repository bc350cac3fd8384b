#include "webview/plugins/sharekit.hpp"
#include "webview/manifests.hpp"

#include <filesystem>
#include <system_error>

#include "webview/share.hpp"
#include "webview/invoke.hpp"

namespace webview::plugins {
namespace {

namespace fs = std::filesystem;

// Far more than a message or link needs, small enough to lay out at once.
constexpr std::size_t kMaxSharedText = 1024 * 1024;

// The desktop's text widgets and clipboard carry C strings, so a NUL would cut
// the text short.
std::expected<void, std::string> check_shareable(const Invocation& inv, std::string_view key, std::string_view text) {
  if (text.size() > kMaxSharedText)
    return std::unexpected("command " + inv.command + " received an argument `" + std::string(key) + "` of " +
                           std::to_string(text.size()) + " bytes; at most " + std::to_string(kMaxSharedText) +
                           " can be shared");
  if (text.find('\0') != std::string_view::npos)
    return std::unexpected(invalid_argument_text(inv.command, key, "a text without NUL characters"));
  return {};
}

std::expected<std::optional<std::string>, std::string> read_title(const Invocation& inv) {
  auto title = inv.optional_arg<std::string>("title");
  if (!title || !*title) return title;
  if (auto ok = check_shareable(inv, "title", **title); !ok) return std::unexpected(ok.error());
  return title;
}

using Request = std::expected<ShareRequest, std::string>;

Request read_text_request(const Invocation& inv) {
  auto text = inv.arg<std::string>("text");
  if (!text) return std::unexpected(text.error());
  if (auto ok = check_shareable(inv, "text", *text); !ok) return std::unexpected(ok.error());
  auto title = read_title(inv);
  if (!title) return std::unexpected(title.error());
  return ShareRequest{std::move(*text), std::move(*title), {}};
}

// Without a share target on this desktop, the file is offered by its path.
Request read_file_request(const Invocation& inv) {
  auto path = inv.arg<std::string>("path");
  if (!path) return std::unexpected(path.error());
  // A type only a share target would read; checked so a wrong one is named.
  if (auto mime = inv.optional_arg<std::string>("mime"); !mime) return std::unexpected(mime.error());
  auto title = read_title(inv);
  if (!title) return std::unexpected(title.error());
  if (auto ok = check_shareable(inv, "path", *path); !ok) return std::unexpected(ok.error());
  if (!fs::path(*path).is_absolute())
    return std::unexpected(invalid_argument_text(inv.command, "path", "an absolute path"));
  std::error_code error;
  const auto status = fs::status(*path, error);
  if (!fs::exists(status))
    return std::unexpected("command " + inv.command + " cannot share " + *path + ": there is no such file");
  if (!fs::is_regular_file(status))
    return std::unexpected("command " + inv.command + " cannot share " + *path + ": it is not a file");
  return ShareRequest{std::move(*path), std::move(*title), {}};
}

// Answers null once the user has closed what the backend showed; the handler
// itself returns at once.
CommandHandler share_command(Request (*read)(const Invocation&)) {
  return [read](Invocation inv) {
    auto request = read(inv);
    if (!request) {
      inv.resolver.reject(request.error());
      return;
    }
    request->parent = inv.window_label;
    inv.app.show_share(std::move(*request), [resolver = inv.resolver] { resolver.resolve(nullptr); });
  };
}

}  // namespace

Plugin sharekit_plugin() {
  Plugin plugin;
  plugin.name = "sharekit";
  plugin.manifest = &manifests::sharekit_manifest();
  plugin.commands.emplace("share_text", share_command(read_text_request));
  plugin.commands.emplace("share_file", share_command(read_file_request));
  return plugin;
}

}  // namespace webview::plugins
