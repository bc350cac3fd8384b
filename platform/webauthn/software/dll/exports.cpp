// webauthn.dll served by the software authenticator: the WebAuthn functions
// with their Windows signatures, the plug-in functions, and the control
// exports of control.hpp. The names and their order are in webauthn.def.
#include <algorithm>

#include "../src/ceremonies.hpp"
#include "control.hpp"

using namespace webauthn;
namespace software = webauthn::software;

extern "C" {

// Each WebAuthn export forwards its arguments unchanged to the software authenticator, so
// in-process callers and DLL callers reach one implementation and one shared state.
DWORD WINAPI WebAuthNGetApiVersionNumber() { return software::api().WebAuthNGetApiVersionNumber(); }

HRESULT WINAPI WebAuthNAuthenticatorMakeCredential(
    HWND hWnd, const WEBAUTHN_RP_ENTITY_INFORMATION* pRpInformation,
    const WEBAUTHN_USER_ENTITY_INFORMATION* pUserInformation,
    const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* pPubKeyCredParams, const WEBAUTHN_CLIENT_DATA* pWebAuthNClientData,
    const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* pWebAuthNMakeCredentialOptions,
    WEBAUTHN_CREDENTIAL_ATTESTATION** ppWebAuthNCredentialAttestation) {
  return software::make_credential(hWnd, pRpInformation, pUserInformation, pPubKeyCredParams, pWebAuthNClientData,
                                   pWebAuthNMakeCredentialOptions, ppWebAuthNCredentialAttestation);
}

HRESULT WINAPI WebAuthNAuthenticatorGetAssertion(
    HWND hWnd, LPCWSTR pwszRpId, const WEBAUTHN_CLIENT_DATA* pWebAuthNClientData,
    const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS* pWebAuthNGetAssertionOptions,
    WEBAUTHN_ASSERTION** ppWebAuthNAssertion) {
  return software::get_assertion(hWnd, pwszRpId, pWebAuthNClientData, pWebAuthNGetAssertionOptions,
                                 ppWebAuthNAssertion);
}

// Results must come back through the matching free; a pointer that is not a live result is counted
// in unknown_frees instead.
void WINAPI WebAuthNFreeCredentialAttestation(WEBAUTHN_CREDENTIAL_ATTESTATION* pWebAuthNCredentialAttestation) {
  software::free_credential_attestation(pWebAuthNCredentialAttestation);
}

void WINAPI WebAuthNFreeAssertion(WEBAUTHN_ASSERTION* pWebAuthNAssertion) {
  software::free_assertion(pWebAuthNAssertion);
}

// Plug-in exports answer as the PluginScript in the settings says and are recorded for
// plugin_calls().
HRESULT WINAPI WebAuthNPluginGetAuthenticatorState(const GUID* rclsid, std::int32_t* pluginAuthenticatorState) {
  return software::plugin_get_authenticator_state(rclsid, pluginAuthenticatorState);
}

HRESULT WINAPI WebAuthNPluginAuthenticatorRemoveAllCredentials(const GUID* rclsid) {
  return software::plugin_remove_all_credentials(rclsid);
}

HRESULT WINAPI WebAuthNPluginRemoveAuthenticator(const GUID* rclsid) {
  return software::plugin_remove_authenticator(rclsid);
}

// Settings is trivially copyable, so the caller's structure is copied into the state as plain
// data.
void TvSoftwareConfigure(const software::Settings* settings) { software::configure(*settings); }

void TvSoftwareReset() { software::reset(); }

void TvSoftwareCounters(software::Counters* out) { *out = software::counters(); }

void TvSoftwareObserveMakeCredential(software::dll::MakeCredentialObserver observer, void* context) {
  // A null observer clears the in-process observer; otherwise the lambda captures the function
  // pointer and context by value and hands over the address of a call that is valid only while it
  // runs.
  if (observer == nullptr) return software::observe_make_credential(nullptr);
  software::observe_make_credential([=](const software::MakeCredentialCall& call) { observer(&call, context); });
}

void TvSoftwareObserveGetAssertion(software::dll::GetAssertionObserver observer, void* context) {
  if (observer == nullptr) return software::observe_get_assertion(nullptr);
  software::observe_get_assertion([=](const software::GetAssertionCall& call) { observer(&call, context); });
}

// Copies at most capacity entries and returns the full count, so a caller asks with capacity 0
// first and then with a buffer; with 5 calls and capacity 3 it writes 3 and returns 5.
DWORD TvSoftwarePluginCalls(software::PluginCall* out, DWORD capacity) {
  const auto calls = software::plugin_calls();
  std::copy_n(calls.begin(), std::min<std::size_t>(capacity, calls.size()), out);
  return static_cast<DWORD>(calls.size());
}

// Same two-step protocol as the plug-in calls; an unknown id gives a size of 0 and copies nothing.
DWORD TvSoftwareCredentialSecret(const BYTE* id, DWORD id_size, BYTE* out, DWORD capacity) {
  const auto secret = software::credential_secret(std::vector<std::uint8_t>(id, id + id_size));
  std::copy_n(secret.begin(), std::min<std::size_t>(capacity, secret.size()), out);
  return static_cast<DWORD>(secret.size());
}

}  // extern "C"

// The exports have exactly the shapes the loader resolves them as.
static_assert(std::is_same_v<decltype(&WebAuthNGetApiVersionNumber), GetApiVersionNumberFn>);
// A signature that drifts from the loader's function types fails the build instead of misbehaving
// across the DLL boundary.
static_assert(std::is_same_v<decltype(&WebAuthNAuthenticatorMakeCredential), MakeCredentialFn>);
static_assert(std::is_same_v<decltype(&WebAuthNAuthenticatorGetAssertion), GetAssertionFn>);
static_assert(std::is_same_v<decltype(&WebAuthNFreeCredentialAttestation), FreeCredentialAttestationFn>);
static_assert(std::is_same_v<decltype(&WebAuthNFreeAssertion), FreeAssertionFn>);
static_assert(std::is_same_v<decltype(&WebAuthNPluginGetAuthenticatorState), PluginGetAuthenticatorStateFn>);
static_assert(std::is_same_v<decltype(&WebAuthNPluginAuthenticatorRemoveAllCredentials), PluginRemoveFn>);
static_assert(std::is_same_v<decltype(&WebAuthNPluginRemoveAuthenticator), PluginRemoveFn>);
