#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "packed_table.hpp"

namespace tessavondri::asset_build {

inline constexpr std::string_view kStreamsFile = "asset_streams.bin";
inline constexpr std::string_view kSourceFile = "asset_table.cpp";

// Writes the streams as one blob and a small source that defines
// `embedded_assets()` over it (the blob is pulled in with .incbin).
std::expected<void, std::string> emit_table(const PackedTable& table, const std::filesystem::path& out_folder);

}  // namespace tessavondri::asset_build
