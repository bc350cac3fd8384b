/*
 * Reports the API version and which ceremonies it allows: authentication from version 4, and
 * registration and PRF from version 8.
 */
#include "passkey/capabilities.hpp"

namespace tessavondri::passkey {

Json capabilities_of(const webauthn::Api& api) {
  const webauthn::DWORD version = api.WebAuthNGetApiVersionNumber();
  return Json{{"apiVersion", version},
              {"authentication", version >= 4},
              {"prf", version >= 8},
              {"registration", version >= 8},
              {"windows", true}};
}

}  // namespace tessavondri::passkey
