#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "source_tree.hpp"
#include "table_plan.hpp"

namespace tessavondri::asset_build {

struct PackedEntry {
  std::string key;
  std::vector<std::uint8_t> stream;  // brotli, 22-bit window
};

struct PackedTable {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<PackedEntry> slots;           // entry i is the one that hashes to slot i
  std::vector<std::string> script_digests;  // one per ".js" file, in key order
};

// Brotli stream of `content` with a 22-bit window; nothing if the encoder fails.
std::optional<std::vector<std::uint8_t>> brotli_pack(std::span<const std::uint8_t> content);

// "'sha256-<base64>'" of `content`.
std::string script_digest(std::span<const std::uint8_t> content);

// Compresses every file, digests the scripts and places every key in its slot.
std::expected<PackedTable, std::string> pack_table(std::vector<SourceFile> files);

}  // namespace tessavondri::asset_build
