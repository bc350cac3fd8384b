/*
 * Loads a shared library by bare file name, only from the folder the C library came from. The
 * dlopen handle is wrapped in a PosixLibrary that answers symbol lookups and closes the handle
 * when destroyed.
 */
#include <dlfcn.h>

#include <filesystem>

#include "system/system_library.hpp"

namespace sys {
namespace {

// Owns its handle exclusively; copying is deleted so the handle is closed exactly once.
class PosixLibrary final : public SystemLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { dlclose(handle_); }
  PosixLibrary(const PosixLibrary&) = delete;
  PosixLibrary& operator=(const PosixLibrary&) = delete;

  void* find_symbol(const char* name) const override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

// The folder the C library was loaded from is the system's library folder.
std::expected<std::filesystem::path, std::string> system_library_folder() {
  Dl_info info{};
  // dladdr reports the file that holds dlopen. A missing or relative name is refused, since its
  // parent folder would not name a fixed place.
  if (dladdr(reinterpret_cast<void*>(&dlopen), &info) == 0 || !info.dli_fname || *info.dli_fname != '/')
    return std::unexpected(std::string("the system library folder is unknown"));
  return std::filesystem::path(info.dli_fname).parent_path();
}

bool is_bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::expected<std::unique_ptr<SystemLibrary>, std::string> load_system_library(std::string_view file_name) {
  if (!is_bare_file_name(file_name))
    return std::unexpected("not a library file name: " + std::string(file_name));
  auto folder = system_library_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::filesystem::path path = *folder / file_name;
  // RTLD_NOW resolves every symbol now, so a missing dependency fails here rather than at a later
  // call. RTLD_LOCAL keeps this library's symbols out of lookups made for libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return std::unexpected(reason ? std::string(reason) : "cannot load " + path.string());
  }
  return std::make_unique<PosixLibrary>(handle);
}

}  // namespace sys
