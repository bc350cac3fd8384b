#pragma once
// Control of the software authenticator that serves the table in process in
// development and test builds, and webauthn.dll to Windows test programs under
// Wine (there through the DLL's control exports). It holds P-256 credentials in
// memory only, signs with them for real and answers PRF requests through an
// hmac-secret of its own per credential. Tests script its answers and count
// what it handed out.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "webauthn/api.hpp"

namespace webauthn::software {

enum class PrfAnswer {
  normal,       // 32 bytes of first output
  absent,       // pHmacSecret null
  null_bytes,   // pbFirst null with cbFirst 32
  empty,        // cbFirst 0
  short_16,     // 16 bytes
  with_second,  // 32 bytes of first and of second output
};

// How the next calls of one function answer.
struct Script {
  HRESULT hresult = 0;            // negative: fail with it and return nothing
  bool null_result = false;       // success without a result
  DWORD structure_version = 0;    // 0: the newest version declared here
  DWORD used_transport = WEBAUTHN_CTAP_TRANSPORT_INTERNAL;
  PrfAnswer prf = PrfAnswer::normal;
  // Attestations only: what bPrfEnabled reports, whatever pHmacSecret holds.
  bool prf_enabled_flag = true;
  bool user_id = true;            // an assertion returns the user handle
  bool panic = false;             // throws out of the call
};

// The plug-in authenticator functions: whether an authenticator is registered
// (under whatever class identifier is asked for) and how the removals answer.
struct PluginScript {
  bool registered = false;
  HRESULT remove_all_credentials = 0;
  HRESULT remove_authenticator = 0;  // success also unregisters it
};

struct Settings {
  DWORD api_version = 8;
  Script make_credential;
  Script get_assertion;
  PluginScript plugin;
  // When above 1, each prompt waits until this many prompts are open at once
  // (or its timeout passes), like a user answering them side by side.
  unsigned rendezvous = 0;
};

// The software authenticator's own table, in process.
const Api& api();

// Replaces the settings; credentials and counters stay.
void configure(const Settings& settings);

// Forgets every credential and zeroes the counters; settings go to defaults.
void reset();

struct Counters {
  unsigned attestations_made = 0;
  unsigned attestations_freed = 0;
  unsigned assertions_made = 0;
  unsigned assertions_freed = 0;
  unsigned unknown_frees = 0;  // pointers that were not live results
};

Counters counters();

// The raw arguments of a call, valid only while the observer runs.
struct MakeCredentialCall {
  HWND window;
  const WEBAUTHN_RP_ENTITY_INFORMATION* rp;
  const WEBAUTHN_USER_ENTITY_INFORMATION* user;
  const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* parameters;
  const WEBAUTHN_CLIENT_DATA* client_data;
  const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* options;
};

struct GetAssertionCall {
  HWND window;
  LPCWSTR rp_id;
  const WEBAUTHN_CLIENT_DATA* client_data;
  const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS* options;
};

// Called at the start of every call, before any script applies; empty to stop.
void observe_make_credential(std::function<void(const MakeCredentialCall&)> observer);
void observe_get_assertion(std::function<void(const GetAssertionCall&)> observer);

enum class PluginFunction { get_authenticator_state, remove_all_credentials, remove_authenticator };

struct PluginCall {
  PluginFunction function;
  GUID class_id;
};

// Every plug-in function call since the last reset, in order.
std::vector<PluginCall> plugin_calls();

// The hmac-secret of a credential this authenticator made (empty if unknown),
// so a test can compute the expected PRF output on its own.
std::vector<std::uint8_t> credential_secret(const std::vector<std::uint8_t>& credential_id);

}  // namespace webauthn::software
