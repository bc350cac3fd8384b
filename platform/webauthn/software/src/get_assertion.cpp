/*
 * Serves a get-assertion ceremony from the in-memory credentials in State. It picks a credential
 * for the relying party, increments its counter, and signs authenticator data followed by the
 * client data hash with that credential's key. It can also answer a PRF request. Per-call Script
 * settings can make a call panic, fail with a chosen HRESULT, succeed without a result, or alter
 * reported fields. Each result lives in an AssertionBlock kept in live_assertions under the
 * pointer handed out, until free_assertion erases it.
 */
#include "ceremonies.hpp"
#include "common.hpp"
#include "records.hpp"

namespace webauthn::software {
namespace {

// The first allowed credential held for the relying party, or with no list
// the newest one (a discoverable credential).
Credential* choose(State& s, const std::string& rp_id, const WEBAUTHN_CREDENTIALS& allowed) {
  // No allow list means a discoverable lookup; walking from the back returns the most recently
  // stored credential for this relying party.
  if (allowed.cCredentials == 0 || allowed.pCredentials == nullptr) {
    for (auto it = s.credentials.rbegin(); it != s.credentials.rend(); ++it) {
      if (it->rp_id == rp_id) return &*it;
    }
    return nullptr;
  }
  // Allow-list order decides: the earliest listed id that matches wins, whatever order the
  // credentials were stored in.
  for (DWORD i = 0; i < allowed.cCredentials; ++i) {
    const Bytes id = bytes_of(allowed.pCredentials[i].pbId, allowed.pCredentials[i].cbId);
    for (Credential& c : s.credentials) {
      if (c.rp_id == rp_id && c.id == id) return &c;
    }
  }
  return nullptr;
}

const WEBAUTHN_HMAC_SECRET_SALT* prf_request(const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS& options,
                                             const Bytes& credential_id) {
  // Salts are read only from options version 6. A salt given for this credential id takes
  // precedence over the global salt, which may itself be null.
  if (options.dwVersion < 6 || options.pHmacSecretSaltValues == nullptr) return nullptr;
  const WEBAUTHN_HMAC_SECRET_SALT_VALUES& values = *options.pHmacSecretSaltValues;
  for (DWORD i = 0; values.pCredWithHmacSecretSaltList != nullptr && i < values.cCredWithHmacSecretSaltList; ++i) {
    const auto& entry = values.pCredWithHmacSecretSaltList[i];
    if (bytes_of(entry.pbCredID, entry.cbCredID) == credential_id) return entry.pHmacSecretSalt;
  }
  return values.pGlobalHmacSalt;
}

}  // namespace

HRESULT get_assertion(HWND window, LPCWSTR rp_id, const WEBAUTHN_CLIENT_DATA* client_data,
                      const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS* options,
                      WEBAUTHN_ASSERTION** result) {
  State& s = state();
  std::function<void(const GetAssertionCall&)> observer;
  Script script;
  {
    std::lock_guard lock(s.mutex);
    observer = s.get_assertion_observer;
    script = s.settings.get_assertion;
  }
  // The observer and script were copied under the mutex and run without it. They run before the
  // argument checks, so even malformed calls are observed.
  if (observer) observer({window, rp_id, client_data, options});
  if (script.panic) scripted_panic();
  if (result == nullptr || rp_id == nullptr || !usable_client_data(client_data) ||
      options == nullptr || options->dwVersion < 1) {
    return kInvalidArgument;
  }

  std::unique_lock lock(s.mutex);
  // A failed rendezvous returns before the scripted HRESULT is consulted, so a timeout wins over a
  // scripted error.
  if (!meet_other_prompts(lock, prompt_timeout(options->dwTimeoutMilliseconds))) return kTimedOut;
  if (script.hresult < 0) return script.hresult;
  Credential* credential = choose(s, narrow(rp_id), options->CredentialList);
  if (credential == nullptr) return kNotFound;
  // Succeeds without writing *result, leaving the caller's pointer as it was.
  if (script.null_result) return kOk;

  auto block = std::make_unique<AssertionBlock>();
  block->credential_id = credential->id;
  // The counter is pre-incremented, so a credential's first assertion reports 1, and the new count
  // stays in the credential for the next call.
  block->authenticator_data = assertion_authenticator_data(credential->rp_id, ++credential->sign_count);
  Bytes signed_data = block->authenticator_data;
  const Bytes hash = client_data_hash(*client_data);
  signed_data.insert(signed_data.end(), hash.begin(), hash.end());
  block->signature = credential->key.sign(signed_data);
  if (script.user_id) block->user_id = credential->user_id;
  WEBAUTHN_HMAC_SECRET_SALT* prf_output =
      answer_prf(script.prf, credential->secret, prf_request(*options, credential->id),
                 (options->dwFlags & WEBAUTHN_AUTHENTICATOR_HMAC_SECRET_VALUES_FLAG) != 0,
                 block->prf_first, block->prf_second, block->prf);

  // Every field is filled whatever version is reported, so a reader that
  // ignores the version would find them.
  WEBAUTHN_ASSERTION& a = block->assertion;
  a.dwVersion = script.structure_version != 0 ? script.structure_version : WEBAUTHN_ASSERTION_VERSION_4;
  a.cbAuthenticatorData = static_cast<DWORD>(block->authenticator_data.size());
  a.pbAuthenticatorData = pointer_to(block->authenticator_data);
  a.cbSignature = static_cast<DWORD>(block->signature.size());
  a.pbSignature = pointer_to(block->signature);
  a.Credential = WEBAUTHN_CREDENTIAL{WEBAUTHN_CREDENTIAL_CURRENT_VERSION,
                                     static_cast<DWORD>(block->credential_id.size()),
                                     pointer_to(block->credential_id),
                                     WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY.c_str()};
  a.cbUserId = static_cast<DWORD>(block->user_id.size());
  a.pbUserId = pointer_to(block->user_id);
  a.pHmacSecret = prf_output;
  a.dwUsedTransport = script.used_transport;

  // The block lives on the heap, so moving its unique_ptr into the map keeps this address valid
  // until free_assertion erases the entry.
  WEBAUTHN_ASSERTION* handed_out = &block->assertion;
  s.live_assertions.emplace(handed_out, std::move(block));
  ++s.counters.assertions_made;
  *result = handed_out;
  return kOk;
}

void free_assertion(WEBAUTHN_ASSERTION* assertion) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // An unknown or already freed pointer is only counted, never dereferenced.
  if (s.live_assertions.erase(assertion) == 1) {
    ++s.counters.assertions_freed;
  } else {
    ++s.counters.unknown_frees;
  }
}

}  // namespace webauthn::software
