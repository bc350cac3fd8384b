// Development and test builds: the software authenticator serves the table.
#include "ceremonies.hpp"
#include "state.hpp"

namespace webauthn {
namespace {

DWORD software_version() {
  std::lock_guard lock(software::state().mutex);
  return software::state().settings.api_version;
}

constexpr Api kSoftware{software_version, software::make_credential, software::get_assertion,
                        software::free_credential_attestation, software::free_assertion};

}  // namespace

const Api& api() { return kSoftware; }

}  // namespace webauthn
