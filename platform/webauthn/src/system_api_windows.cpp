// webauthn.dll from the system folder only (sys::load_system_library), so a
// copy planted beside the program or on the search path is never loaded. A
// usable one stays loaded for the life of the process.
#include "webauthn/loader.hpp"

namespace webauthn {

const Api& system_api() {
  static const LoadedApi loaded = load_api(sys::load_system_library);
  return loaded.table;
}

}  // namespace webauthn
