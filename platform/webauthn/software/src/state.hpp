#pragma once
// The software authenticator's process-wide state, behind one mutex.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "crypto.hpp"
#include "webauthn/software.hpp"

namespace webauthn::software {

struct Credential {
  Bytes id;
  std::string rp_id;
  Bytes user_id;
  KeyPair key;
  Bytes secret;  // the hmac-secret behind the PRF
  std::uint32_t sign_count = 0;
};

// A result handed to the caller and the buffers it points into.
struct AttestationBlock {
  WEBAUTHN_CREDENTIAL_ATTESTATION attestation{};
  WEBAUTHN_HMAC_SECRET_SALT prf{};
  Bytes credential_id, authenticator_data, attestation_object, prf_first, prf_second;
};

struct AssertionBlock {
  WEBAUTHN_ASSERTION assertion{};
  WEBAUTHN_HMAC_SECRET_SALT prf{};
  Bytes credential_id, authenticator_data, signature, user_id, prf_first, prf_second;
};

struct State {
  std::mutex mutex;
  std::condition_variable prompts_changed;
  Settings settings;
  std::vector<Credential> credentials;
  Counters counters;
  std::map<const WEBAUTHN_CREDENTIAL_ATTESTATION*, std::unique_ptr<AttestationBlock>> live_attestations;
  std::map<const WEBAUTHN_ASSERTION*, std::unique_ptr<AssertionBlock>> live_assertions;
  std::function<void(const MakeCredentialCall&)> make_credential_observer;
  std::function<void(const GetAssertionCall&)> get_assertion_observer;
  std::vector<PluginCall> plugin_calls;
  unsigned prompts_waiting = 0;
  unsigned prompt_round = 0;
};

State& state();

// Waits, with the lock held, until `settings.rendezvous` prompts are open at
// once; false when the timeout passed first.
bool meet_other_prompts(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);

}  // namespace webauthn::software
