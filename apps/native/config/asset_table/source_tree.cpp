/*
 * Lists every regular file below a folder and gives each a slash-separated key. read_source_tree
 * then reads all the contents, while fingerprint_source_tree writes key, size and write time per
 * file. Both go through find_files, so they see the same files in the same key order. Any
 * filesystem error ends the call with a message naming the folder or file.
 */
#include "source_tree.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tessavondri::asset_build {
namespace {

// Each component gets a leading slash, so the relative path a/b.js becomes "/a/b.js".
std::string key_for(const std::filesystem::path& relative) {
  std::string key;
  for (const auto& component : relative) {
    key += '/';
    key += component.generic_string();
  }
  return key;
}

struct FoundFile {
  std::filesystem::path path;
  std::string key;
};

std::expected<std::vector<FoundFile>, std::string> find_files(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error);
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());

  std::vector<FoundFile> files;
  // increment reports failure through `error` instead of throwing. The check on the next pass, or
  // the one after the loop, catches an error raised by the last increment.
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
    if (it->is_regular_file()) files.push_back({it->path(), key_for(it->path().lexically_relative(folder))});
  }
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
  // Sorting by key makes the order independent of how the directory lists its entries, so the same
  // files give the same table and fingerprint.
  std::ranges::sort(files, {}, &FoundFile::key);
  return files;
}

}  // namespace

std::expected<std::vector<SourceFile>, std::string> read_source_tree(const std::filesystem::path& folder) {
  auto found = find_files(folder);
  if (!found) return std::unexpected(found.error());
  std::vector<SourceFile> files;
  for (const FoundFile& file : *found) {
    std::ifstream in(file.path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + file.path.string());
    std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read " + file.path.string());
    files.push_back({file.key, std::move(content)});
  }
  return files;
}

std::expected<std::string, std::string> fingerprint_source_tree(const std::filesystem::path& folder) {
  auto found = find_files(folder);
  if (!found) return std::unexpected(found.error());
  std::string fingerprint;
  for (const FoundFile& file : *found) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    const auto time = std::filesystem::last_write_time(file.path, error);
    if (error) return std::unexpected("cannot read " + file.path.string() + ": " + error.message());
    // The length first, since a key may hold any byte but the zero.
    fingerprint += std::to_string(file.key.size()) + " " + file.key + " " + std::to_string(size) + " " +
                   std::to_string(time.time_since_epoch().count()) + "\n";
  }
  return fingerprint;
}

}  // namespace tessavondri::asset_build
