#pragma once
#include "webauthn/api.hpp"

namespace webauthn {

// The table of a PC without the WebAuthn API: version 0 makes every ceremony
// refuse to start, so the other entries are never reached.
const Api& absent_api();

}  // namespace webauthn
