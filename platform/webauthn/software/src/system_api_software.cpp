// Development and test builds: the program's table is the software authenticator.
#include "webauthn/software.hpp"

namespace webauthn {

const Api& system_api() { return software::api(); }

}  // namespace webauthn
