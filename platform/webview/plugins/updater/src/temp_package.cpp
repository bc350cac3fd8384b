/*
 * Makes a package's private folder under `parent`, named with kFolderPrefix so that setup can
 * remove leftovers; the private constructor means a TempPackage exists only once its folder does.
 */
#include "temp_package.hpp"

namespace webview::plugins::updater {

std::expected<std::unique_ptr<TempPackage>, std::string> TempPackage::create(const std::filesystem::path& parent,
                                                                             std::string_view file_name) {
  auto folder = update_kit::WorkFolder::make(parent, kFolderPrefix);
  if (!folder) return std::unexpected(folder.error());
  return std::unique_ptr<TempPackage>(new TempPackage(std::move(*folder), std::string(file_name)));
}

}  // namespace webview::plugins::updater
