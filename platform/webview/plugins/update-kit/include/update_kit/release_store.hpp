#pragma once
// A folder of unpacked releases and the link "current" that names the one in
// use. A release is staged in a hidden folder, made durable, moved into place
// and only then named by "current", which is replaced in one rename; a
// failure or a kill at any point leaves the previous release current.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace update_kit {

class ReleaseStore;

// A folder being filled; removed when dropped before it is committed.
class Staging {
 public:
  Staging(Staging&& other) noexcept;
  Staging& operator=(Staging&&) = delete;
  ~Staging();
  const std::filesystem::path& path() const { return path_; }

 private:
  friend class ReleaseStore;
  explicit Staging(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

class ReleaseStore {
 public:
  explicit ReleaseStore(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }

  // The folder "current" names, when it names a folder directly in the root.
  std::optional<std::filesystem::path> current() const;

  // A new empty folder in the root (made when missing) for the next release.
  std::expected<Staging, std::string> stage() const;

  // Syncs the staged tree to disk, moves it into place as a release and
  // switches "current" to it; returns the release's folder.
  std::expected<std::filesystem::path, std::string> commit(Staging staging) const;

  // Removes what interrupted updates left behind and every release other than
  // the current one and `keep`.
  void prune(const std::filesystem::path& keep = {}) const;

 private:
  std::filesystem::path root_;
};

}  // namespace update_kit
