#pragma once
// The five WebAuthn functions this program calls, reached through one table.
// On Windows it comes from webauthn.dll in the system folder; otherwise from
// the in-process software authenticator when the build has it, or else from a
// table that reports API version 0 (no native passkeys).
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

struct Api {
  GetApiVersionNumberFn WebAuthNGetApiVersionNumber;
  MakeCredentialFn WebAuthNAuthenticatorMakeCredential;
  GetAssertionFn WebAuthNAuthenticatorGetAssertion;
  FreeCredentialAttestationFn WebAuthNFreeCredentialAttestation;
  FreeAssertionFn WebAuthNFreeAssertion;
};

// Resolved once, on first use; safe to call from any thread.
const Api& api();

}  // namespace webauthn
