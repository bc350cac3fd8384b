// The shipped build off Windows has no native passkeys.
#include "absent.hpp"

namespace webauthn {

const Api& api() { return absent_api(); }

}  // namespace webauthn
