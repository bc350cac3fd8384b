/*
 * Lists the ELF objects loaded in this process as debug_meta images. dl_iterate_phdr calls
 * add_image once per object. add_image takes the address range from the loadable segments and the
 * build id from the first note segment that yields one. Objects are added to the JSON array in the
 * order the loader reports them.
 */
#include "modules.hpp"

#include <link.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <span>

#include "build_id.hpp"
#include "hex.hpp"
#include "system/process.hpp"

namespace sentry {
namespace {

constexpr std::uintptr_t kPageMask = 0xfff;

std::string hex_address(std::uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// low is the lowest PT_LOAD address rounded down to a 0x1000 boundary, and high is the end of the
// highest segment, both relative to the load bias dlpi_addr. For example, segments at 0x1040 of
// size 0x200 and at 0x3000 of size 0x800 give low 0x1000, high 0x3800 and image_size 0x2800.
int add_image(dl_phdr_info* info, std::size_t, void* out) {
  auto& images = *static_cast<nlohmann::json*>(out);
  std::uintptr_t low = std::numeric_limits<std::uintptr_t>::max();
  std::uintptr_t high = 0;
  std::vector<std::uint8_t> build_id;
  for (const auto& header : std::span(info->dlpi_phdr, info->dlpi_phnum)) {
    if (header.p_type == PT_LOAD) {
      low = std::min<std::uintptr_t>(low, header.p_vaddr & ~kPageMask);
      high = std::max<std::uintptr_t>(high, header.p_vaddr + header.p_memsz);
    } else if (header.p_type == PT_NOTE && build_id.empty()) {
      // Note segments are read in this process's memory, at load bias plus p_vaddr.
      const auto* notes = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + header.p_vaddr);
      build_id = find_gnu_build_id({notes, header.p_memsz});
    }
  }
  // An object with no loadable segment is skipped. Returning 0 keeps dl_iterate_phdr going to the
  // next object.
  if (high == 0) return 0;
  // The program itself is listed without a name.
  std::string name = info->dlpi_name != nullptr && *info->dlpi_name != '\0'
                         ? std::string(info->dlpi_name)
                         : sys::current_executable().string();
  nlohmann::json image = {{"type", "elf"},
                          {"code_file", name},
                          {"image_addr", hex_address(info->dlpi_addr + low)},
                          {"image_size", high - low}};
  if (!build_id.empty()) {
    image["debug_id"] = debug_id_from_build_id(build_id);
    image["code_id"] = to_hex(build_id);
  }
  images.push_back(std::move(image));
  return 0;
}

}  // namespace

nlohmann::json loaded_module_images() {
  auto images = nlohmann::json::array();
  dl_iterate_phdr(add_image, &images);
  return images;
}

}  // namespace sentry
