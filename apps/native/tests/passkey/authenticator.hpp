#pragma once
#include "webauthn/software.hpp"

namespace tessavondri::passkey::testing {

// The authenticator under test: in process here, and on Windows the system
// folder's webauthn.dll as the program's own loader finds it.
inline const webauthn::Api& authenticator() {
#ifdef _WIN32
  return webauthn::system_api();
#else
  return webauthn::software::api();
#endif
}

// The API of a PC without usable native passkeys: the shipped table off
// Windows, and on Windows the loader's answer where the system folder has no
// usable webauthn.dll.
inline const webauthn::Api& without_passkeys() {
#ifdef _WIN32
  return webauthn::system_api();
#else
  return webauthn::absent_api();
#endif
}

}  // namespace tessavondri::passkey::testing
