#pragma once
// A folder of unpacked releases and the link "current" that names the one in
// use. A release is staged in a hidden folder, made durable, moved into place
// and only then named by "current", which is replaced in one rename; a
// failure or a kill at any point leaves the previous release current.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "update_kit/work_folder.hpp"

namespace update_kit {

// A folder being filled; removed when dropped before it is committed.
using Staging = WorkFolder;

class ReleaseStore {
 public:
  explicit ReleaseStore(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }

  // The folder "current" names, when it names a folder directly in the root.
  std::optional<std::filesystem::path> current() const;

  // The folder "set-aside" names: a release taken out of use.
  std::optional<std::filesystem::path> set_aside() const;

  // Takes `release`, when "current" still names it, out of use: the link
  // becomes "set-aside", so that later starts do without it. The folder stays
  // until the next prune.
  void set_aside(const std::filesystem::path& release) const;

  // A new empty folder in the root (made when missing) for the next release.
  std::expected<Staging, std::string> stage() const;

  // Syncs the staged tree to disk, moves it into place as a release and
  // switches "current" to it; returns the release's folder.
  std::expected<std::filesystem::path, std::string> commit(Staging staging) const;

  // Removes what killed updates left behind; the staging of an update still
  // running, in this process or another, stays.
  void remove_abandoned() const;

  // That, and every release other than the current one and `keep` (the one
  // set aside too).
  void prune(const std::filesystem::path& keep = {}) const;

 private:
  std::filesystem::path root_;
};

}  // namespace update_kit
