// The x86-64 Windows layout of our WebAuthn declarations: the offsets and
// sizes webauthn.dll reads and writes. Compiled natively and with mingw-w64.
#include <cstddef>

#include "webauthn/api.hpp"

namespace webauthn {

// Every offset below assumes 8-byte pointers aligned to 8, so a 32-bit build stops here instead of
// at a later offset with a less clear message.
static_assert(sizeof(void*) == 8, "the layouts below are those of 64-bit Windows");
// The gaps traced below follow from these sizes: a 4-byte field before a pointer leaves 4 bytes of
// padding.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(WCHAR) == 2 && sizeof(BYTE) == 1 && sizeof(GUID) == 16);

// Stringizes type and field into the assertion message, so a mismatch reports e.g.
// WEBAUTHN_RP_ENTITY_INFORMATION::pwszId.
#define TV_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "::" #field)

TV_AT(WEBAUTHN_RP_ENTITY_INFORMATION, dwVersion, 0);
TV_AT(WEBAUTHN_RP_ENTITY_INFORMATION, pwszId, 8);
TV_AT(WEBAUTHN_RP_ENTITY_INFORMATION, pwszName, 16);
TV_AT(WEBAUTHN_RP_ENTITY_INFORMATION, pwszIcon, 24);
// Three pointers after the padded DWORD: 8 + 3 × 8 = 32.
static_assert(sizeof(WEBAUTHN_RP_ENTITY_INFORMATION) == 32);

// cbId at 4 means a 4-byte field fills bytes 0 to 4, and the count then ends exactly where the
// 8-aligned pbId starts.
TV_AT(WEBAUTHN_USER_ENTITY_INFORMATION, cbId, 4);
TV_AT(WEBAUTHN_USER_ENTITY_INFORMATION, pbId, 8);
TV_AT(WEBAUTHN_USER_ENTITY_INFORMATION, pwszName, 16);
TV_AT(WEBAUTHN_USER_ENTITY_INFORMATION, pwszIcon, 24);
TV_AT(WEBAUTHN_USER_ENTITY_INFORMATION, pwszDisplayName, 32);
static_assert(sizeof(WEBAUTHN_USER_ENTITY_INFORMATION) == 40);

TV_AT(WEBAUTHN_COSE_CREDENTIAL_PARAMETER, pwszCredentialType, 8);
TV_AT(WEBAUTHN_COSE_CREDENTIAL_PARAMETER, lAlg, 16);
// lAlg at 16 ends at 20, and the struct's 8-byte alignment rounds the size up to 24.
static_assert(sizeof(WEBAUTHN_COSE_CREDENTIAL_PARAMETER) == 24);
TV_AT(WEBAUTHN_COSE_CREDENTIAL_PARAMETERS, pCredentialParameters, 8);
static_assert(sizeof(WEBAUTHN_COSE_CREDENTIAL_PARAMETERS) == 16);

TV_AT(WEBAUTHN_CLIENT_DATA, cbClientDataJSON, 4);
TV_AT(WEBAUTHN_CLIENT_DATA, pbClientDataJSON, 8);
TV_AT(WEBAUTHN_CLIENT_DATA, pwszHashAlgId, 16);
static_assert(sizeof(WEBAUTHN_CLIENT_DATA) == 24);

TV_AT(WEBAUTHN_CREDENTIAL, cbId, 4);
TV_AT(WEBAUTHN_CREDENTIAL, pbId, 8);
TV_AT(WEBAUTHN_CREDENTIAL, pwszCredentialType, 16);
static_assert(sizeof(WEBAUTHN_CREDENTIAL) == 24);
TV_AT(WEBAUTHN_CREDENTIALS, pCredentials, 8);
// WEBAUTHN_CREDENTIALS is embedded by value in both option structs, so its 16 bytes decide where
// the next member there starts.
static_assert(sizeof(WEBAUTHN_CREDENTIALS) == 16);
TV_AT(WEBAUTHN_CREDENTIAL_EX, dwTransports, 24);
static_assert(sizeof(WEBAUTHN_CREDENTIAL_EX) == 32);
TV_AT(WEBAUTHN_CREDENTIAL_LIST, ppCredentials, 8);
static_assert(sizeof(WEBAUTHN_CREDENTIAL_LIST) == 16);

// cbExtension at 8 means an 8-byte member comes first.
TV_AT(WEBAUTHN_EXTENSION, cbExtension, 8);
TV_AT(WEBAUTHN_EXTENSION, pvExtension, 16);
static_assert(sizeof(WEBAUTHN_EXTENSION) == 24);
TV_AT(WEBAUTHN_EXTENSIONS, pExtensions, 8);
static_assert(sizeof(WEBAUTHN_EXTENSIONS) == 16);

TV_AT(WEBAUTHN_HMAC_SECRET_SALT, pbFirst, 8);
TV_AT(WEBAUTHN_HMAC_SECRET_SALT, cbSecond, 16);
TV_AT(WEBAUTHN_HMAC_SECRET_SALT, pbSecond, 24);
// Counts and pointers alternate, with each count padded before the following pointer, giving 8, 16
// and 24 for the checked members.
static_assert(sizeof(WEBAUTHN_HMAC_SECRET_SALT) == 32);
TV_AT(WEBAUTHN_CRED_WITH_HMAC_SECRET_SALT, pbCredID, 8);
TV_AT(WEBAUTHN_CRED_WITH_HMAC_SECRET_SALT, pHmacSecretSalt, 16);
static_assert(sizeof(WEBAUTHN_CRED_WITH_HMAC_SECRET_SALT) == 24);
TV_AT(WEBAUTHN_HMAC_SECRET_SALT_VALUES, cCredWithHmacSecretSaltList, 8);
TV_AT(WEBAUTHN_HMAC_SECRET_SALT_VALUES, pCredWithHmacSecretSaltList, 16);
static_assert(sizeof(WEBAUTHN_HMAC_SECRET_SALT_VALUES) == 24);

using MakeOptions = WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS;
// Embedded structs set the spacing here. CredentialList at 8 is 16 bytes, so Extensions starts at
// 24, and its 16 bytes put dwAuthenticatorAttachment at 40.
TV_AT(MakeOptions, dwTimeoutMilliseconds, 4);
TV_AT(MakeOptions, CredentialList, 8);
TV_AT(MakeOptions, Extensions, 24);
TV_AT(MakeOptions, dwAuthenticatorAttachment, 40);
TV_AT(MakeOptions, bRequireResidentKey, 44);
TV_AT(MakeOptions, dwUserVerificationRequirement, 48);
TV_AT(MakeOptions, dwAttestationConveyancePreference, 52);
TV_AT(MakeOptions, dwFlags, 56);
// dwFlags at 56 ends at 60, and pointer alignment skips to 64.
TV_AT(MakeOptions, pCancellationId, 64);
TV_AT(MakeOptions, pExcludeCredentialList, 72);
TV_AT(MakeOptions, dwEnterpriseAttestation, 80);
TV_AT(MakeOptions, dwLargeBlobSupport, 84);
TV_AT(MakeOptions, bPreferResidentKey, 88);
TV_AT(MakeOptions, bBrowserInPrivateMode, 92);
TV_AT(MakeOptions, bEnablePrf, 96);
// The same 4-byte gap: bEnablePrf ends at 100, and pLinkedDevice is aligned to 104.
TV_AT(MakeOptions, pLinkedDevice, 104);
TV_AT(MakeOptions, cbJsonExt, 112);
TV_AT(MakeOptions, pbJsonExt, 120);
TV_AT(MakeOptions, pPRFGlobalEval, 128);
TV_AT(MakeOptions, cCredentialHints, 136);
TV_AT(MakeOptions, ppwszCredentialHints, 144);
TV_AT(MakeOptions, bThirdPartyPayment, 152);
// bThirdPartyPayment ends at 156, which the struct's 8-byte alignment rounds to 160.
static_assert(sizeof(MakeOptions) == 160);

using GetOptions = WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS;
TV_AT(GetOptions, CredentialList, 8);
TV_AT(GetOptions, Extensions, 24);
TV_AT(GetOptions, dwAuthenticatorAttachment, 40);
TV_AT(GetOptions, dwUserVerificationRequirement, 44);
TV_AT(GetOptions, dwFlags, 48);
// dwFlags ends at 52, so pwszU2fAppId is padded to 56.
TV_AT(GetOptions, pwszU2fAppId, 56);
TV_AT(GetOptions, pbU2fAppId, 64);
TV_AT(GetOptions, pCancellationId, 72);
TV_AT(GetOptions, pAllowCredentialList, 80);
TV_AT(GetOptions, dwCredLargeBlobOperation, 88);
TV_AT(GetOptions, cbCredLargeBlob, 92);
// The two DWORDs at 88 and 92 pack with no gap, which leaves pbCredLargeBlob already aligned at
// 96.
TV_AT(GetOptions, pbCredLargeBlob, 96);
TV_AT(GetOptions, pHmacSecretSaltValues, 104);
TV_AT(GetOptions, bBrowserInPrivateMode, 112);
// bBrowserInPrivateMode ends at 116, and padding gives 120.
static_assert(sizeof(GetOptions) == 120);

using Attestation = WEBAUTHN_CREDENTIAL_ATTESTATION;
TV_AT(Attestation, pwszFormatType, 8);
TV_AT(Attestation, cbAuthenticatorData, 16);
TV_AT(Attestation, pbAuthenticatorData, 24);
TV_AT(Attestation, cbAttestation, 32);
TV_AT(Attestation, pbAttestation, 40);
TV_AT(Attestation, dwAttestationDecodeType, 48);
TV_AT(Attestation, pvAttestationDecode, 56);
TV_AT(Attestation, cbAttestationObject, 64);
TV_AT(Attestation, pbAttestationObject, 72);
TV_AT(Attestation, cbCredentialId, 80);
TV_AT(Attestation, pbCredentialId, 88);
TV_AT(Attestation, Extensions, 96);
// Extensions at 96 spans 16 bytes, so the first DWORD after it lands at 112.
TV_AT(Attestation, dwUsedTransport, 112);
TV_AT(Attestation, bEpAtt, 116);
TV_AT(Attestation, bLargeBlobSupported, 120);
TV_AT(Attestation, bResidentKey, 124);
TV_AT(Attestation, bPrfEnabled, 128);
TV_AT(Attestation, cbUnsignedExtensionOutputs, 132);
// Five 4-byte fields from 116 run to 136 with no gap, so this pointer needs no padding.
TV_AT(Attestation, pbUnsignedExtensionOutputs, 136);
TV_AT(Attestation, pHmacSecret, 144);
TV_AT(Attestation, bThirdPartyPayment, 152);
static_assert(sizeof(Attestation) == 160);

TV_AT(WEBAUTHN_ASSERTION, cbAuthenticatorData, 4);
TV_AT(WEBAUTHN_ASSERTION, pbAuthenticatorData, 8);
TV_AT(WEBAUTHN_ASSERTION, cbSignature, 16);
TV_AT(WEBAUTHN_ASSERTION, pbSignature, 24);
// Credential is a whole WEBAUTHN_CREDENTIAL, 24 bytes as checked above, so cbUserId follows at 32
// + 24 = 56.
TV_AT(WEBAUTHN_ASSERTION, Credential, 32);
TV_AT(WEBAUTHN_ASSERTION, cbUserId, 56);
TV_AT(WEBAUTHN_ASSERTION, pbUserId, 64);
TV_AT(WEBAUTHN_ASSERTION, Extensions, 72);
TV_AT(WEBAUTHN_ASSERTION, cbCredLargeBlob, 88);
TV_AT(WEBAUTHN_ASSERTION, pbCredLargeBlob, 96);
TV_AT(WEBAUTHN_ASSERTION, dwCredLargeBlobStatus, 104);
TV_AT(WEBAUTHN_ASSERTION, pHmacSecret, 112);
TV_AT(WEBAUTHN_ASSERTION, dwUsedTransport, 120);
// dwUsedTransport at 120 ends at 124, and padding gives 128.
static_assert(sizeof(WEBAUTHN_ASSERTION) == 128);

#undef TV_AT

}  // namespace webauthn
