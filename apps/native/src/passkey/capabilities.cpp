#include "passkey/capabilities.hpp"

#include "webauthn/api.hpp"

namespace tessavondri::passkey {

Json windows_passkey_capabilities() {
  const webauthn::DWORD version = webauthn::api().WebAuthNGetApiVersionNumber();
  return Json{{"apiVersion", version},
              {"authentication", version >= 4},
              {"prf", version >= 8},
              {"registration", version >= 8},
              {"windows", true}};
}

}  // namespace tessavondri::passkey
