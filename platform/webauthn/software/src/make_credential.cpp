/*
 * Creates a credential for a make-credential call. It first checks the arguments, that ES256 is
 * offered, and that no excluded id is already held for the relying party. It then generates a
 * random id, a P-256 key pair and a random PRF secret, builds authenticator data and an
 * attestation object, and stores the Credential in State. Script settings can panic, fail, return
 * no result or alter reported fields, as in get_assertion. The result is an AttestationBlock kept
 * in live_attestations until free_credential_attestation erases it.
 */
#include <algorithm>

#include "ceremonies.hpp"
#include "common.hpp"
#include "records.hpp"

namespace webauthn::software {
namespace {

// The COSE algorithm identifier for ES256, the only algorithm this authenticator can produce.
constexpr LONG kEs256 = -7;
constexpr WideLiteral kFormatNone{"none"};
constexpr WideLiteral kFormatPacked{"packed"};

bool offers_es256(const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS& parameters) {
  if (parameters.pCredentialParameters == nullptr) return false;
  // A null parameter list offers nothing; otherwise any entry with ES256 and the public-key type
  // is enough, whatever its position.
  return std::any_of(parameters.pCredentialParameters,
                     parameters.pCredentialParameters + parameters.cCredentialParameters,
                     [](const WEBAUTHN_COSE_CREDENTIAL_PARAMETER& p) {
                       return p.lAlg == kEs256 &&
                              same_text(p.pwszCredentialType, WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY.c_str());
                     });
}

bool excluded(const State& s, const std::string& rp_id, const WEBAUTHN_CREDENTIALS& list) {
  // Only credentials of the same relying party count; an excluded id held for another relying
  // party does not block creation.
  if (list.pCredentials == nullptr) return false;
  for (DWORD i = 0; i < list.cCredentials; ++i) {
    const Bytes id = bytes_of(list.pCredentials[i].pbId, list.pCredentials[i].cbId);
    for (const Credential& c : s.credentials) {
      if (c.rp_id == rp_id && c.id == id) return true;
    }
  }
  return false;
}

bool usable(const WEBAUTHN_RP_ENTITY_INFORMATION* rp, const WEBAUTHN_USER_ENTITY_INFORMATION* user,
            const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* parameters,
            const WEBAUTHN_CLIENT_DATA* client_data,
            const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* options) {
  // The relying party needs an id and a name, and the user a non-empty id and a name; no other
  // display fields are checked.
  return rp != nullptr && rp->pwszId != nullptr && rp->pwszName != nullptr && user != nullptr &&
         user->pbId != nullptr && user->cbId > 0 && user->pwszName != nullptr &&
         parameters != nullptr && usable_client_data(client_data) && options != nullptr &&
         options->dwVersion >= 1;
}

}  // namespace

HRESULT make_credential(HWND window, const WEBAUTHN_RP_ENTITY_INFORMATION* rp,
                        const WEBAUTHN_USER_ENTITY_INFORMATION* user,
                        const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* parameters,
                        const WEBAUTHN_CLIENT_DATA* client_data,
                        const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* options,
                        WEBAUTHN_CREDENTIAL_ATTESTATION** result) {
  State& s = state();
  std::function<void(const MakeCredentialCall&)> observer;
  Script script;
  {
    std::lock_guard lock(s.mutex);
    observer = s.make_credential_observer;
    script = s.settings.make_credential;
  }
  if (observer) observer({window, rp, user, parameters, client_data, options});
  if (script.panic) scripted_panic();
  if (result == nullptr || !usable(rp, user, parameters, client_data, options)) return kInvalidArgument;
  // Checked after argument validation, so a malformed call reports kInvalidArgument rather than
  // kNotSupported.
  if (!offers_es256(*parameters)) return kNotSupported;

  std::unique_lock lock(s.mutex);
  if (!meet_other_prompts(lock, prompt_timeout(options->dwTimeoutMilliseconds))) return kTimedOut;
  if (script.hresult < 0) return script.hresult;
  const std::string rp_id = narrow(rp->pwszId);
  if (excluded(s, rp_id, options->CredentialList)) return kExists;
  if (script.null_result) return kOk;

  // The credential id and the PRF secret are each 32 random bytes.
  Credential credential{random_bytes(32), rp_id, bytes_of(user->pbId, user->cbId),
                        KeyPair::generate(), random_bytes(32)};
  // bEnablePrf is read only when the options report version 6 or later.
  const bool prf_enabled = options->dwVersion >= 6 && options->bEnablePrf;
  // Direct and indirect both get packed self attestation signed by the credential's own key. Any
  // other preference yields format none with an empty statement.
  const bool self_attestation =
      options->dwAttestationConveyancePreference == WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_DIRECT ||
      options->dwAttestationConveyancePreference == WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_INDIRECT;

  auto block = std::make_unique<AttestationBlock>();
  block->credential_id = credential.id;
  block->authenticator_data = registration_authenticator_data(
      rp_id, credential.id, credential.key.public_point(), prf_enabled);
  std::optional<Bytes> signature;
  if (self_attestation) {
    Bytes signed_data = block->authenticator_data;
    const Bytes hash = client_data_hash(*client_data);
    signed_data.insert(signed_data.end(), hash.begin(), hash.end());
    signature = credential.key.sign(signed_data);
  }
  block->attestation_object = attestation_object(block->authenticator_data, signature);

  WEBAUTHN_HMAC_SECRET_SALT* prf_output = nullptr;
  // PRF evaluation at creation additionally needs options version 8, where pPRFGlobalEval is read.
  if (prf_enabled && options->dwVersion >= 8) {
    prf_output = answer_prf(script.prf, credential.secret, options->pPRFGlobalEval,
                            (options->dwFlags & WEBAUTHN_AUTHENTICATOR_HMAC_SECRET_VALUES_FLAG) != 0,
                            block->prf_first, block->prf_second, block->prf);
  }

  // Every field is filled whatever version is reported, so a reader that
  // ignores the version would find them.
  WEBAUTHN_CREDENTIAL_ATTESTATION& a = block->attestation;
  a.dwVersion = script.structure_version != 0 ? script.structure_version
                                              : WEBAUTHN_CREDENTIAL_ATTESTATION_VERSION_7;
  a.pwszFormatType = self_attestation ? kFormatPacked.c_str() : kFormatNone.c_str();
  a.cbAuthenticatorData = static_cast<DWORD>(block->authenticator_data.size());
  a.pbAuthenticatorData = pointer_to(block->authenticator_data);
  a.cbAttestationObject = static_cast<DWORD>(block->attestation_object.size());
  a.pbAttestationObject = pointer_to(block->attestation_object);
  a.cbCredentialId = static_cast<DWORD>(block->credential_id.size());
  a.pbCredentialId = pointer_to(block->credential_id);
  a.dwUsedTransport = script.used_transport;
  // Resident-key options are read only from version 4, and the credential is stored in State
  // either way.
  a.bResidentKey = options->dwVersion >= 4 && (options->bRequireResidentKey || options->bPreferResidentKey);
  // The script can clear this flag while the authenticator data still announce hmac-secret.
  a.bPrfEnabled = prf_enabled && script.prf_enabled_flag;
  a.pHmacSecret = prf_output;

  // Stored only after every step that can throw, so a crypto failure leaves no half-made
  // credential in State.
  s.credentials.push_back(std::move(credential));
  WEBAUTHN_CREDENTIAL_ATTESTATION* handed_out = &block->attestation;
  s.live_attestations.emplace(handed_out, std::move(block));
  ++s.counters.attestations_made;
  *result = handed_out;
  return kOk;
}

void free_credential_attestation(WEBAUTHN_CREDENTIAL_ATTESTATION* attestation) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.live_attestations.erase(attestation) == 1) {
    ++s.counters.attestations_freed;
  } else {
    ++s.counters.unknown_frees;
  }
}

}  // namespace webauthn::software
