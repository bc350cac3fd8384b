#pragma once
#include "passkey/request.hpp"

namespace tessavondri::passkey {

// PasskeyCapabilities: what the WebAuthn API of this PC can do, asked anew on
// every call. The thresholds are the ceremonies' own version gates.
Json windows_passkey_capabilities();

}  // namespace tessavondri::passkey
