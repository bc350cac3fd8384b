#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "update_kit/work_folder.hpp"

namespace webview::plugins::updater {

// A downloaded package in a private folder of its own (0700, the file 0600),
// removed with it; one a killed process left is removed at the next start.
class TempPackage {
 public:
  static constexpr std::string_view kFolderPrefix = ".download-";

  static std::expected<std::unique_ptr<TempPackage>, std::string> create(const std::filesystem::path& parent,
                                                                         std::string_view file_name);
  TempPackage(const TempPackage&) = delete;
  TempPackage& operator=(const TempPackage&) = delete;
  std::filesystem::path file() const { return folder_.path() / name_; }

 private:
  TempPackage(update_kit::WorkFolder folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}
  update_kit::WorkFolder folder_;
  std::string name_;
};

}  // namespace webview::plugins::updater
