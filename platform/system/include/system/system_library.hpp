#pragma once
// Libraries of the operating system, loaded at run time from its own library
// folder only, so a file planted beside the program or on the search path is
// never picked up.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sys {

// A loaded library; unloaded when destroyed (a failure to unload is ignored).
class SystemLibrary {
 public:
  virtual ~SystemLibrary() = default;

  // The address of an exported symbol, or null when the library has none.
  virtual void* find_symbol(const char* name) const = 0;

  template <class Function>
  Function* function(const char* name) const {
    return reinterpret_cast<Function*>(find_symbol(name));
  }
};

using SystemLibraryLoader =
    std::function<std::expected<std::unique_ptr<SystemLibrary>, std::string>(std::string_view file_name)>;

// Loads `file_name` (a bare file name) from the system's library folder.
std::expected<std::unique_ptr<SystemLibrary>, std::string> load_system_library(std::string_view file_name);

}  // namespace sys
