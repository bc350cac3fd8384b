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
  // False when the library lacks one of the five ceremony functions: the
  // table's ceremonies are then absent_api()'s.
  bool has_ceremonies = false;
};

// Loads webauthn.dll through `load_library`. A missing library gives
// absent_api() and nothing loaded. A loaded one is kept with the table, which
// takes the plug-in functions the library has whatever its ceremony
// functions, and the ceremonies only when all five are there.
LoadedApi load_api(const sys::SystemLibraryLoader& load_library);

}  // namespace webauthn
