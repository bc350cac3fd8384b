#pragma once
// Private folders and whole-file reads and writes for tests.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sys::testing {

// A fresh folder of the test's own (mode 0700, under the temporary folder),
// removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(std::string_view stem = "tv-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);
// Replaces the file's content, making its folders first.
void write_file(const std::filesystem::path& file, std::string_view content);
// The names of what a folder holds, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace sys::testing
