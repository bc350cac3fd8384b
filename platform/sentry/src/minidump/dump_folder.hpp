#pragma once
// The dump server's folder: "Crashes" in the user's own temporary folder,
// private to the user. Dumps wait there until they are sent.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sentry::minidump {

// One dump on disk, locked against other dump servers while this lives.
class StoredDump {
 public:
  StoredDump(int folder, int fd, std::string name);
  ~StoredDump();
  StoredDump(const StoredDump&) = delete;
  StoredDump& operator=(const StoredDump&) = delete;

  const std::string& name() const { return name_; }
  std::expected<std::string, std::string> read() const;
  void remove() const;

 private:
  int folder_;
  int fd_;
  std::string name_;
};

class DumpFolder {
 public:
  // Creates the folder 0700 or takes it when it is the user's own; refuses a
  // link or a folder that belongs to someone else.
  static std::expected<DumpFolder, std::string> open(const std::filesystem::path& parent);
  ~DumpFolder();
  DumpFolder(DumpFolder&& other) noexcept;
  DumpFolder& operator=(DumpFolder&&) = delete;
  DumpFolder(const DumpFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes a dump only the user can read; it appears whole or not at all.
  std::expected<std::shared_ptr<StoredDump>, std::string> store(std::string_view bytes) const;

  // The dumps earlier runs left that no other server holds: the newest
  // `keep`, claimed; the others are removed.
  std::vector<std::shared_ptr<StoredDump>> claim_leftovers(std::size_t keep) const;

 private:
  DumpFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

}  // namespace sentry::minidump
