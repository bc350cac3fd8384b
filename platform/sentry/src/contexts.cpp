/*
 * Builds the device and os context objects from uname() fields; the device also gets memory_size
 * when sysinfo() succeeds.
 */
#include "contexts.hpp"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace sentry {

nlohmann::json device_and_os_contexts() {
  utsname names{};
  uname(&names);
  nlohmann::json device = {{"type", "device"}, {"arch", names.machine}};
  struct sysinfo memory {};
  if (sysinfo(&memory) == 0) {
    // totalram counts units of mem_unit bytes, and the product is taken in unsigned long long;
    // e.g. 4,000,000 units of 4096 bytes give 16,384,000,000.
    device["memory_size"] = static_cast<unsigned long long>(memory.totalram) * memory.mem_unit;
  }
  nlohmann::json os = {{"type", "os"},
                       {"name", names.sysname},
                       {"version", names.release},
                       {"build", names.version}};
  return {{"device", device}, {"os", os}};
}

}  // namespace sentry
