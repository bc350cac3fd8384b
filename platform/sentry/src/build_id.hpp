#pragma once
// GNU build ids: how ELF images are named to the service and in dumps.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sentry {

// The NT_GNU_BUILD_ID descriptor among the notes of a PT_NOTE segment; empty
// when there is none or the notes are cut short.
std::vector<std::uint8_t> find_gnu_build_id(std::span<const std::uint8_t> notes);

// The build id's first 16 bytes (zero-padded) read as a little-endian GUID,
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string debug_id_from_build_id(std::span<const std::uint8_t> build_id);

}  // namespace sentry
