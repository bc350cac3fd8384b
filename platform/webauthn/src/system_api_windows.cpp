// webauthn.dll from the system folder only (sys::load_system_library), so a
// copy planted beside the program or on the search path is never loaded. A
// copy with all the ceremony functions stays loaded for the life of the
// process; an incomplete one is freed at once.
#include "webauthn/loader.hpp"

namespace webauthn {

const Api& system_api() {
  static const LoadedApi loaded = [] {
    LoadedApi api = load_api(sys::load_system_library);
    if (!api.has_ceremonies) return LoadedApi{absent_api(), nullptr};
    return api;
  }();
  return loaded.table;
}

}  // namespace webauthn
