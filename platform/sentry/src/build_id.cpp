/*
 * Finds the GNU build id among an ELF image's notes and turns it into the GUID-form debug id. The
 * note walk checks every size against the buffer before reading, and the conversion byte-swaps the
 * first three GUID fields before formatting.
 */
#include "build_id.hpp"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "hex.hpp"

namespace sentry {
namespace {

// Note names and descriptors are padded to 4 bytes: 5 gives 8, 4 stays 4.
constexpr std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

std::vector<std::uint8_t> find_gnu_build_id(std::span<const std::uint8_t> notes) {
  std::size_t at = 0;
  while (notes.size() - at >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr header;
    std::memcpy(&header, notes.data() + at, sizeof header);
    at += sizeof header;
    const auto name_size = align4(header.n_namesz);
    const auto desc_size = align4(header.n_descsz);
    // Compared by subtraction so a huge size cannot wrap the sum; a note cut short ends the walk
    // with no id.
    if (name_size > notes.size() - at || desc_size > notes.size() - at - name_size) break;
    const bool gnu = header.n_namesz == 4 && std::memcmp(notes.data() + at, "GNU", 4) == 0;
    if (gnu && header.n_type == NT_GNU_BUILD_ID && header.n_descsz > 0) {
      const auto* desc = notes.data() + at + name_size;
      return {desc, desc + header.n_descsz};
    }
    at += name_size + desc_size;
  }
  return {};
}

std::string debug_id_from_build_id(std::span<const std::uint8_t> build_id) {
  std::array<std::uint8_t, 16> guid{};
  std::copy_n(build_id.begin(), std::min(build_id.size(), guid.size()), guid.begin());
  // The first three GUID fields are little-endian integers.
  std::reverse(guid.begin(), guid.begin() + 4);
  std::reverse(guid.begin() + 4, guid.begin() + 6);
  std::reverse(guid.begin() + 6, guid.begin() + 8);
  const auto hex = to_hex(guid);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
         "-" + hex.substr(20);
}

}  // namespace sentry
