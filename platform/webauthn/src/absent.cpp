/*
 * Supplies the fallback function table used when no WebAuthn library is usable. The version entry
 * answers 0, both ceremonies return kNotImplemented without reading their arguments, and the free
 * functions do nothing.
 */
#include "webauthn/api.hpp"

namespace webauthn {
namespace {

constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);

DWORD TV_WEBAUTHN_CALL no_version() { return 0; }

HRESULT TV_WEBAUTHN_CALL no_make_credential(HWND, const WEBAUTHN_RP_ENTITY_INFORMATION*,
                                            const WEBAUTHN_USER_ENTITY_INFORMATION*,
                                            const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS*,
                                            const WEBAUTHN_CLIENT_DATA*,
                                            const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS*,
                                            WEBAUTHN_CREDENTIAL_ATTESTATION**) {
  return kNotImplemented;
}

HRESULT TV_WEBAUTHN_CALL no_get_assertion(HWND, LPCWSTR, const WEBAUTHN_CLIENT_DATA*,
                                          const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS*,
                                          WEBAUTHN_ASSERTION**) {
  return kNotImplemented;
}

// This table never hands out a result, so there is nothing to free.
void TV_WEBAUTHN_CALL no_free_attestation(WEBAUTHN_CREDENTIAL_ATTESTATION*) {}
void TV_WEBAUTHN_CALL no_free_assertion(WEBAUTHN_ASSERTION*) {}

// The five ceremony entries are set and the remaining three are left null; the loader keeps those
// null unless the library exports them.
constexpr Api kAbsent{no_version,          no_make_credential, no_get_assertion, no_free_attestation,
                      no_free_assertion,   nullptr,            nullptr,          nullptr};

}  // namespace

const Api& absent_api() { return kAbsent; }

}  // namespace webauthn
