#include "source_tree.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tessavondri::asset_build {
namespace {

std::string key_for(const std::filesystem::path& relative) {
  std::string key;
  for (const auto& component : relative) {
    key += '/';
    key += component.generic_string();
  }
  return key;
}

}  // namespace

std::expected<std::vector<SourceFile>, std::string> read_source_tree(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error);
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());

  std::vector<SourceFile> files;
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return std::unexpected("cannot open " + it->path().string());
    std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read " + it->path().string());
    files.push_back({key_for(it->path().lexically_relative(folder)), std::move(content)});
  }
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
  std::ranges::sort(files, {}, &SourceFile::key);
  return files;
}

}  // namespace tessavondri::asset_build
