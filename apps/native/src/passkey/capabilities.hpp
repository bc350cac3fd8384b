#pragma once
#include "passkey/request.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::passkey {

// PasskeyCapabilities: what `api` can do, asked anew on every call. The
// thresholds are the ceremonies' own version gates.
Json capabilities_of(const webauthn::Api& api);

}  // namespace tessavondri::passkey
