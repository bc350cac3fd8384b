#pragma once
// A private folder (0700) for one update in progress. Its owner holds a lock
// on it for as long as it lives, so what a killed process left behind can be
// told from the work of a live one and removed at the next start.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update_kit/unique_fd.hpp"

namespace update_kit {

class WorkFolder {
 public:
  // A new folder named `prefix` + six random characters in `parent`, which
  // is made (0700) when missing.
  static std::expected<WorkFolder, std::string> make(const std::filesystem::path& parent, std::string_view prefix);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  // Removes the folder unless it was kept.
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }
  // The folder was renamed to `path`.
  void moved_to(std::filesystem::path path) { path_ = std::move(path); }
  // The folder outlives this object; returns where it is.
  std::filesystem::path keep();

 private:
  WorkFolder(std::filesystem::path path, UniqueFd lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  std::filesystem::path path_;
  UniqueFd lock_;
};

// Removes the folders named `prefix`... in `parent` that no live owner holds.
void remove_abandoned(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace update_kit
