/*
 * Constants and structures that cross the WebAuthn API boundary by pointer: the caller fills the
 * entity, client data and options structures, and the dll allocates the attestation and assertion
 * results. Variable-length data travels as a count or byte size next to a pointer, and text as
 * zero-terminated UTF-16. Each structure that starts with dwVersion is read only up to the fields
 * that version adds, so every trailing field after the comment for a given version is unread when
 * dwVersion is lower.
 */
#pragma once
// Our declarations of the Windows WebAuthn API structures (webauthn.dll), with
// Microsoft's field names and the x86-64 layout of the versions this program
// writes or reads. Fields added by later versions are left out: Windows reads
// a structure only as far as its dwVersion says.
#include "webauthn/types.hpp"

namespace webauthn {

// WideLiteral copies the literal's terminating zero as well, so c_str() yields a zero-terminated
// PCWSTR that same_text can compare against.
inline constexpr WideLiteral WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY{"public-key"};
inline constexpr WideLiteral WEBAUTHN_HASH_ALGORITHM_SHA_256{"SHA-256"};

// Attachment, user verification and attestation conveyance values are single choices, not flags; 0
// leaves the choice to the platform.
inline constexpr DWORD WEBAUTHN_AUTHENTICATOR_ATTACHMENT_ANY = 0;
inline constexpr DWORD WEBAUTHN_AUTHENTICATOR_ATTACHMENT_PLATFORM = 1;
inline constexpr DWORD WEBAUTHN_AUTHENTICATOR_ATTACHMENT_CROSS_PLATFORM = 2;

inline constexpr DWORD WEBAUTHN_USER_VERIFICATION_REQUIREMENT_ANY = 0;
inline constexpr DWORD WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED = 1;
inline constexpr DWORD WEBAUTHN_USER_VERIFICATION_REQUIREMENT_PREFERRED = 2;
inline constexpr DWORD WEBAUTHN_USER_VERIFICATION_REQUIREMENT_DISCOURAGED = 3;

inline constexpr DWORD WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_ANY = 0;
inline constexpr DWORD WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_NONE = 1;
inline constexpr DWORD WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_INDIRECT = 2;
inline constexpr DWORD WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_DIRECT = 3;

// Transports are bit flags that dwTransports may combine; USB together with NFC is 0x01 | 0x02 =
// 0x03.
inline constexpr DWORD WEBAUTHN_CTAP_TRANSPORT_USB = 0x01;
inline constexpr DWORD WEBAUTHN_CTAP_TRANSPORT_NFC = 0x02;
inline constexpr DWORD WEBAUTHN_CTAP_TRANSPORT_BLE = 0x04;
inline constexpr DWORD WEBAUTHN_CTAP_TRANSPORT_TEST = 0x08;
inline constexpr DWORD WEBAUTHN_CTAP_TRANSPORT_INTERNAL = 0x10;
inline constexpr DWORD WEBAUTHN_CTAP_TRANSPORT_HYBRID = 0x20;

// With this flag the PRF values are raw hmac-secret salts; without it they are
// WebAuthn PRF inputs from which the salts are derived.
inline constexpr DWORD WEBAUTHN_AUTHENTICATOR_HMAC_SECRET_VALUES_FLAG = 0x00100000;

inline constexpr DWORD WEBAUTHN_RP_ENTITY_INFORMATION_CURRENT_VERSION = 1;
inline constexpr DWORD WEBAUTHN_USER_ENTITY_INFORMATION_CURRENT_VERSION = 1;
inline constexpr DWORD WEBAUTHN_CLIENT_DATA_CURRENT_VERSION = 1;
inline constexpr DWORD WEBAUTHN_COSE_CREDENTIAL_PARAMETER_CURRENT_VERSION = 1;
inline constexpr DWORD WEBAUTHN_CREDENTIAL_CURRENT_VERSION = 1;
// The options structures are written at these versions, which makes every field declared below
// readable.
inline constexpr DWORD WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_VERSION_8 = 8;
inline constexpr DWORD WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS_VERSION_6 = 6;
inline constexpr DWORD WEBAUTHN_CREDENTIAL_ATTESTATION_VERSION_7 = 7;
// Two assertion versions are named because pHmacSecret arrives at version 3 and dwUsedTransport
// only at version 4.
inline constexpr DWORD WEBAUTHN_ASSERTION_VERSION_3 = 3;
inline constexpr DWORD WEBAUTHN_ASSERTION_VERSION_4 = 4;

struct WEBAUTHN_RP_ENTITY_INFORMATION {
  DWORD dwVersion;
  PCWSTR pwszId;
  PCWSTR pwszName;
  PCWSTR pwszIcon;
};

// The user handle is cbId bytes at pbId, not text; the names are zero-terminated UTF-16.
struct WEBAUTHN_USER_ENTITY_INFORMATION {
  DWORD dwVersion;
  DWORD cbId;
  PBYTE pbId;
  PCWSTR pwszName;
  PCWSTR pwszIcon;
  PCWSTR pwszDisplayName;
};

struct WEBAUTHN_COSE_CREDENTIAL_PARAMETER {
  DWORD dwVersion;
  LPCWSTR pwszCredentialType;
  LONG lAlg;
};

// pCredentialParameters points at an array of cCredentialParameters entries, in the caller's order
// of preference.
struct WEBAUTHN_COSE_CREDENTIAL_PARAMETERS {
  DWORD cCredentialParameters;
  WEBAUTHN_COSE_CREDENTIAL_PARAMETER* pCredentialParameters;
};

// The JSON is cbClientDataJSON raw bytes; the software authenticator accepts it only when
// pwszHashAlgId matches the SHA-256 literal.
struct WEBAUTHN_CLIENT_DATA {
  DWORD dwVersion;
  DWORD cbClientDataJSON;
  PBYTE pbClientDataJSON;
  LPCWSTR pwszHashAlgId;
};

struct WEBAUTHN_CREDENTIAL {
  DWORD dwVersion;
  DWORD cbId;
  PBYTE pbId;
  LPCWSTR pwszCredentialType;
};

struct WEBAUTHN_CREDENTIALS {
  DWORD cCredentials;
  WEBAUTHN_CREDENTIAL* pCredentials;
};

struct WEBAUTHN_CREDENTIAL_EX {
  DWORD dwVersion;
  DWORD cbId;
  PBYTE pbId;
  LPCWSTR pwszCredentialType;
  DWORD dwTransports;
};

// Unlike WEBAUTHN_CREDENTIALS, this holds an array of pointers, one per credential.
struct WEBAUTHN_CREDENTIAL_LIST {
  DWORD cCredentials;
  WEBAUTHN_CREDENTIAL_EX** ppCredentials;
};

struct WEBAUTHN_EXTENSION {
  LPCWSTR pwszExtensionIdentifier;
  DWORD cbExtension;
  void* pvExtension;
};

struct WEBAUTHN_EXTENSIONS {
  DWORD cExtensions;
  WEBAUTHN_EXTENSION* pExtensions;
};

// pbFirst carries the required salt or output; pbSecond is optional and is null when absent.
struct WEBAUTHN_HMAC_SECRET_SALT {
  DWORD cbFirst;
  PBYTE pbFirst;
  DWORD cbSecond;
  PBYTE pbSecond;
};

// Pairs one credential id with its own salts, as opposed to the global salt.
struct WEBAUTHN_CRED_WITH_HMAC_SECRET_SALT {
  DWORD cbCredID;
  PBYTE pbCredID;
  WEBAUTHN_HMAC_SECRET_SALT* pHmacSecretSalt;
};

struct WEBAUTHN_HMAC_SECRET_SALT_VALUES {
  WEBAUTHN_HMAC_SECRET_SALT* pGlobalHmacSalt;
  DWORD cCredWithHmacSecretSaltList;
  WEBAUTHN_CRED_WITH_HMAC_SECRET_SALT* pCredWithHmacSecretSaltList;
};

// Only ever passed as a null pointer here.
struct CTAPCBOR_HYBRID_STORAGE_LINKED_DATA;

// Versions 1 to 8.
struct WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS {
  // A version 6 structure ends at bEnablePrf, so a PRF global evaluation placed in pPRFGlobalEval
  // is read only at version 8.
  DWORD dwVersion;
  DWORD dwTimeoutMilliseconds;
  WEBAUTHN_CREDENTIALS CredentialList;
  WEBAUTHN_EXTENSIONS Extensions;
  DWORD dwAuthenticatorAttachment;
  BOOL bRequireResidentKey;
  DWORD dwUserVerificationRequirement;
  DWORD dwAttestationConveyancePreference;
  DWORD dwFlags;
  // version 2
  GUID* pCancellationId;
  // version 3
  WEBAUTHN_CREDENTIAL_LIST* pExcludeCredentialList;
  // version 4
  DWORD dwEnterpriseAttestation;
  DWORD dwLargeBlobSupport;
  BOOL bPreferResidentKey;
  // version 5
  BOOL bBrowserInPrivateMode;
  // version 6
  BOOL bEnablePrf;
  // version 7
  const CTAPCBOR_HYBRID_STORAGE_LINKED_DATA* pLinkedDevice;
  DWORD cbJsonExt;
  PBYTE pbJsonExt;
  // version 8
  WEBAUTHN_HMAC_SECRET_SALT* pPRFGlobalEval;
  DWORD cCredentialHints;
  LPCWSTR* ppwszCredentialHints;
  BOOL bThirdPartyPayment;
};

// Versions 1 to 6.
struct WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS {
  DWORD dwVersion;
  DWORD dwTimeoutMilliseconds;
  WEBAUTHN_CREDENTIALS CredentialList;
  WEBAUTHN_EXTENSIONS Extensions;
  DWORD dwAuthenticatorAttachment;
  DWORD dwUserVerificationRequirement;
  DWORD dwFlags;
  // version 2
  PCWSTR pwszU2fAppId;
  // Out parameter that Windows sets to report whether the U2F app id was used.
  BOOL* pbU2fAppId;
  // version 3
  GUID* pCancellationId;
  // version 4
  WEBAUTHN_CREDENTIAL_LIST* pAllowCredentialList;
  // version 5
  DWORD dwCredLargeBlobOperation;
  DWORD cbCredLargeBlob;
  PBYTE pbCredLargeBlob;
  // version 6
  WEBAUTHN_HMAC_SECRET_SALT_VALUES* pHmacSecretSaltValues;
  BOOL bBrowserInPrivateMode;
};

// Versions 1 to 7; Windows allocates it and may add later fields behind these.
struct WEBAUTHN_CREDENTIAL_ATTESTATION {
  // Allocated by the dll and released only through its free function; fields past dwVersion must
  // not be read, so pHmacSecret is valid only when dwVersion is at least 7.
  DWORD dwVersion;
  PCWSTR pwszFormatType;
  DWORD cbAuthenticatorData;
  PBYTE pbAuthenticatorData;
  DWORD cbAttestation;
  PBYTE pbAttestation;
  DWORD dwAttestationDecodeType;
  void* pvAttestationDecode;
  DWORD cbAttestationObject;
  PBYTE pbAttestationObject;
  DWORD cbCredentialId;
  PBYTE pbCredentialId;
  // version 2
  WEBAUTHN_EXTENSIONS Extensions;
  // version 3
  DWORD dwUsedTransport;
  // version 4
  BOOL bEpAtt;
  BOOL bLargeBlobSupported;
  BOOL bResidentKey;
  // version 5
  BOOL bPrfEnabled;
  // version 6
  DWORD cbUnsignedExtensionOutputs;
  PBYTE pbUnsignedExtensionOutputs;
  // version 7
  WEBAUTHN_HMAC_SECRET_SALT* pHmacSecret;
  BOOL bThirdPartyPayment;
};

// Versions 1 to 4; Windows allocates it and may add later fields behind these.
struct WEBAUTHN_ASSERTION {
  // Credential and the user handle are present from version 1; read pHmacSecret only at version 3
  // or above and dwUsedTransport only at 4.
  DWORD dwVersion;
  DWORD cbAuthenticatorData;
  PBYTE pbAuthenticatorData;
  DWORD cbSignature;
  PBYTE pbSignature;
  WEBAUTHN_CREDENTIAL Credential;
  DWORD cbUserId;
  PBYTE pbUserId;
  // version 2
  WEBAUTHN_EXTENSIONS Extensions;
  DWORD cbCredLargeBlob;
  PBYTE pbCredLargeBlob;
  DWORD dwCredLargeBlobStatus;
  // version 3
  WEBAUTHN_HMAC_SECRET_SALT* pHmacSecret;
  // version 4
  DWORD dwUsedTransport;
};

}  // namespace webauthn
