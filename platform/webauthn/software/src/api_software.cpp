/*
 * The software authenticator's in-process Api table, reporting the version currently set in the
 * settings, read under the state mutex.
 */
#include "ceremonies.hpp"
#include "state.hpp"

namespace webauthn::software {
namespace {

DWORD TV_WEBAUTHN_CALL software_version() {
  std::lock_guard lock(state().mutex);
  return state().settings.api_version;
}

constexpr Api kSoftware{software_version,
                        make_credential,
                        get_assertion,
                        free_credential_attestation,
                        free_assertion,
                        plugin_get_authenticator_state,
                        plugin_remove_all_credentials,
                        plugin_remove_authenticator};

}  // namespace

const Api& api() { return kSoftware; }

}  // namespace webauthn::software
