/*
 * The authenticator's single shared State, together with the control functions that read and
 * replace it, each under the state mutex. meet_other_prompts is called by a prompt that already
 * holds that lock.
 */
#include "state.hpp"

#include <algorithm>

namespace webauthn::software {

State& state() {
  static State s;
  return s;
}

// Each prompt counts itself as waiting; the one that brings the count up to rendezvous resets it
// and advances the round, waking the rest. With rendezvous 3, two prompts wait and the third
// releases all three. A prompt that times out withdraws its count and returns false.
bool meet_other_prompts(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
  State& s = state();
  if (s.settings.rendezvous <= 1) return true;
  const unsigned round = s.prompt_round;
  if (++s.prompts_waiting >= s.settings.rendezvous) {
    s.prompts_waiting = 0;
    ++s.prompt_round;
    s.prompts_changed.notify_all();
    return true;
  }
  if (s.prompts_changed.wait_for(lock, timeout, [&] { return s.prompt_round != round; })) return true;
  --s.prompts_waiting;
  return false;
}

void configure(const Settings& settings) {
  std::lock_guard lock(state().mutex);
  state().settings = settings;
}

// Observers held by the DLL's control client are cleared separately, on that side.
void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.settings = Settings{};
  s.credentials.clear();
  s.counters = Counters{};
  s.live_attestations.clear();
  s.live_assertions.clear();
  s.plugin_calls.clear();
  s.make_credential_observer = nullptr;
  s.get_assertion_observer = nullptr;
}

Counters counters() {
  std::lock_guard lock(state().mutex);
  return state().counters;
}

void observe_make_credential(std::function<void(const MakeCredentialCall&)> observer) {
  std::lock_guard lock(state().mutex);
  state().make_credential_observer = std::move(observer);
}

void observe_get_assertion(std::function<void(const GetAssertionCall&)> observer) {
  std::lock_guard lock(state().mutex);
  state().get_assertion_observer = std::move(observer);
}

std::vector<PluginCall> plugin_calls() {
  std::lock_guard lock(state().mutex);
  return state().plugin_calls;
}

// Returns a copy of the secret, or empty when no credential has exactly this id.
std::vector<std::uint8_t> credential_secret(const std::vector<std::uint8_t>& credential_id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto it = std::find_if(s.credentials.begin(), s.credentials.end(),
                         [&](const Credential& c) { return c.id == credential_id; });
  return it == s.credentials.end() ? Bytes{} : it->secret;
}

}  // namespace webauthn::software
