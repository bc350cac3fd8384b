#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "webview/plugin.hpp"

namespace webview::plugins {

// What the opener asks of the desktop. Called off the main thread.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Hands the address to the system's default handler for its scheme.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  // Asks the file manager to show the item selected in its folder.
  virtual std::expected<void, std::string> show_item(const std::filesystem::path& item) = 0;
  // Opens a local file or folder with its default program.
  virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
};

// The desktop's own handlers: GIO's default applications and the file
// manager's org.freedesktop.FileManager1 interface on the session bus.
std::shared_ptr<Launcher> system_launcher();

// The "opener" plug-in, with its page script: open_url and open_path admit an
// address or a path only through their scopes; reveal_item_in_dir shows a
// local item.
Plugin opener_plugin(std::shared_ptr<Launcher> launcher = system_launcher());

}  // namespace webview::plugins
