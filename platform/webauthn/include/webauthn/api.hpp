#pragma once
// The WebAuthn functions this program calls, reached through one table that
// callers are handed: the five of the ceremonies and the three plug-in
// functions the legacy clean-up needs.
#include <cstdint>

#include "webauthn/structures.hpp"

#ifdef _WIN32
#define TV_WEBAUTHN_CALL WINAPI
#else
#define TV_WEBAUTHN_CALL
#endif

namespace webauthn {

using GetApiVersionNumberFn = DWORD(TV_WEBAUTHN_CALL*)();
using MakeCredentialFn = HRESULT(TV_WEBAUTHN_CALL*)(
    HWND hWnd, const WEBAUTHN_RP_ENTITY_INFORMATION* pRpInformation,
    const WEBAUTHN_USER_ENTITY_INFORMATION* pUserInformation,
    const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* pPubKeyCredParams,
    const WEBAUTHN_CLIENT_DATA* pWebAuthNClientData,
    const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* pWebAuthNMakeCredentialOptions,
    WEBAUTHN_CREDENTIAL_ATTESTATION** ppWebAuthNCredentialAttestation);
using GetAssertionFn = HRESULT(TV_WEBAUTHN_CALL*)(
    HWND hWnd, LPCWSTR pwszRpId, const WEBAUTHN_CLIENT_DATA* pWebAuthNClientData,
    const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS* pWebAuthNGetAssertionOptions,
    WEBAUTHN_ASSERTION** ppWebAuthNAssertion);
using FreeCredentialAttestationFn = void(TV_WEBAUTHN_CALL*)(WEBAUTHN_CREDENTIAL_ATTESTATION*);
using FreeAssertionFn = void(TV_WEBAUTHN_CALL*)(WEBAUTHN_ASSERTION*);
using PluginGetAuthenticatorStateFn = HRESULT(TV_WEBAUTHN_CALL*)(const GUID* rclsid, std::int32_t* pluginAuthenticatorState);
using PluginRemoveFn = HRESULT(TV_WEBAUTHN_CALL*)(const GUID* rclsid);

struct Api {
  GetApiVersionNumberFn WebAuthNGetApiVersionNumber;
  MakeCredentialFn WebAuthNAuthenticatorMakeCredential;
  GetAssertionFn WebAuthNAuthenticatorGetAssertion;
  FreeCredentialAttestationFn WebAuthNFreeCredentialAttestation;
  FreeAssertionFn WebAuthNFreeAssertion;
  // Null where the API has no plug-in authenticators.
  PluginGetAuthenticatorStateFn WebAuthNPluginGetAuthenticatorState;
  PluginRemoveFn WebAuthNPluginAuthenticatorRemoveAllCredentials;
  PluginRemoveFn WebAuthNPluginRemoveAuthenticator;
};

// A PC without the WebAuthn API: version 0, which makes every ceremony refuse
// to start, and no plug-in functions.
const Api& absent_api();

// The ceremonies' table, chosen once on first use and safe to call
// from any thread: webauthn.dll from the system folder on Windows (absent
// when it is missing or incomplete); elsewhere the in-process software
// authenticator in development builds, or else absent_api().
const Api& system_api();

}  // namespace webauthn
