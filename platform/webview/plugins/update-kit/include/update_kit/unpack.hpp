#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace update_kit {

// Unpacks the gzip-compressed tar `archive` into the existing folder `dest`.
// Nothing is written outside `dest`: absolute paths, "..", links whose target
// leaves `dest`, entries below a link, hard links, devices, fifos and sockets
// are refused. Files keep their execute bits; set-id bits are dropped.
std::expected<void, std::string> unpack_tar_gz(const std::filesystem::path& archive,
                                               const std::filesystem::path& dest);

}  // namespace update_kit
