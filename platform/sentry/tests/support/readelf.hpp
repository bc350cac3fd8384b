#pragma once
#include <filesystem>
#include <string>

namespace sentry::testing {

// The GNU build id of an ELF file in hex, as binutils' readelf reports it.
std::string build_id_by_readelf(const std::filesystem::path& file);

}  // namespace sentry::testing
