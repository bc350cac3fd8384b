#pragma once
// Building the table from webauthn.dll.
#include <memory>

#include "system/system_library.hpp"
#include "webauthn/api.hpp"

namespace webauthn {

// The table and the library its functions live in, which must outlive it.
struct LoadedApi {
  Api table;
  std::unique_ptr<sys::SystemLibrary> library;
};

// Loads webauthn.dll through `load_library`. A missing library, or one that
// lacks one of the five ceremony functions, gives absent_api() and keeps
// nothing loaded; the plug-in functions are taken where the library has them.
LoadedApi load_api(const sys::SystemLibraryLoader& load_library);

}  // namespace webauthn
