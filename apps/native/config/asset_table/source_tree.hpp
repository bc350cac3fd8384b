#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tessavondri::asset_build {

struct SourceFile {
  std::string key;  // "/" + path relative to the folder, "/" between components
  std::vector<std::uint8_t> content;
};

// Every regular file below `folder`, hidden ones included, sorted by key.
std::expected<std::vector<SourceFile>, std::string> read_source_tree(const std::filesystem::path& folder);

// One line per file below `folder` (key, size, modification time), sorted by
// key: it changes whenever a file is added, removed, renamed or rewritten.
std::expected<std::string, std::string> fingerprint_source_tree(const std::filesystem::path& folder);

}  // namespace tessavondri::asset_build
