// The shipped build off Windows has no native passkeys.
#include "webauthn/api.hpp"

namespace webauthn {

const Api& system_api() { return absent_api(); }

}  // namespace webauthn
