#include "temp_package.hpp"

#include <stdlib.h>

namespace webview::plugins::updater {
namespace fs = std::filesystem;

std::expected<std::unique_ptr<TempPackage>, std::string> TempPackage::create(std::string_view file_name) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  std::string pattern = (base / "tv-update-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data()))
    return std::unexpected(std::string("no temporary folder could be made for the download"));
  return std::unique_ptr<TempPackage>(new TempPackage(fs::path(pattern), std::string(file_name)));
}

TempPackage::~TempPackage() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace webview::plugins::updater
