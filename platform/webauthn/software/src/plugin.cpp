/*
 * Fakes the three plugin-management entry points against State. Under the mutex, each one records
 * the call in plugin_calls, then answers from settings.plugin.
 */
#include "ceremonies.hpp"
#include "common.hpp"

namespace webauthn::software {
namespace {

constexpr std::int32_t kEnabled = 1;

// Records the call; false when there is nothing registered to act on.
bool record(State& s, PluginFunction function, const GUID* class_id) {
  // A null class id is recorded with a value-initialised GUID, and the call is logged even when it
  // then returns kNotFound.
  s.plugin_calls.push_back({function, class_id != nullptr ? *class_id : GUID{}});
  return class_id != nullptr && s.settings.plugin.registered;
}

}  // namespace

HRESULT plugin_get_authenticator_state(const GUID* class_id, std::int32_t* state_out) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!record(s, PluginFunction::get_authenticator_state, class_id)) return kNotFound;
  // The registration check comes first, so an unregistered plugin reports kNotFound even with a
  // null output pointer.
  if (state_out == nullptr) return kInvalidArgument;
  *state_out = kEnabled;
  return kOk;
}

HRESULT plugin_remove_all_credentials(const GUID* class_id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!record(s, PluginFunction::remove_all_credentials, class_id)) return kNotFound;
  return s.settings.plugin.remove_all_credentials;
}

HRESULT plugin_remove_authenticator(const GUID* class_id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!record(s, PluginFunction::remove_authenticator, class_id)) return kNotFound;
  const HRESULT result = s.settings.plugin.remove_authenticator;
  // Any non-negative scripted result unregisters the plugin, so later plugin calls get kNotFound.
  if (result >= 0) s.settings.plugin.registered = false;
  return result;
}

}  // namespace webauthn::software
