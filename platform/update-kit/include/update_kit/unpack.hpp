#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace update_kit {

// What an archive may unpack to. Sizes count what the entries declare, so a
// sparse file costs its full length.
struct UnpackLimits {
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_file_bytes = std::uint64_t{256} << 20;
};

// Unpacks the gzip-compressed tar `archive` into the existing folder `dest`.
// Nothing is written outside `dest`: absolute paths, "..", links whose target
// leaves `dest`, entries below a link, hard links, devices, fifos and sockets
// are refused, and so is anything beyond `limits`. Files keep their execute
// bits; set-id bits are dropped.
std::expected<void, std::string> unpack_tar_gz(const std::filesystem::path& archive,
                                               const std::filesystem::path& dest, const UnpackLimits& limits = {});

}  // namespace update_kit
