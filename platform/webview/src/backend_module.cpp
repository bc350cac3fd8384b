/*
 * Loads the window backend from a shared library beside the running executable and calls its entry
 * symbol for a new Backend, which the returned shared_ptr then owns.
 */
#include "webview/backend_module.hpp"

#include <dlfcn.h>

#include "system/process.hpp"

namespace webview {

std::expected<std::shared_ptr<Backend>, std::string> load_backend_module(std::string_view file_name) {
  const std::string path = (sys::current_executable().parent_path() / file_name).string();
  // Never closed: a toolkit's registered types and threads outlive any backend.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return std::unexpected("cannot load the window backend: " + std::string(dlerror()));
  // The entry is called through the signature of tv_webview_backend_new.
  auto* entry = reinterpret_cast<decltype(&tv_webview_backend_new)>(dlsym(module, kBackendModuleEntry));
  if (!entry) return std::unexpected(path + " is not a window backend");
  return std::shared_ptr<Backend>(entry());
}

}  // namespace webview
