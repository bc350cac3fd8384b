#pragma once
// The exports of our webauthn.dll beyond the WebAuthn API: a Windows test
// program controls and reads the DLL's software authenticator through them.
// Every type that crosses is plain data, built by the same compiler on both
// sides.
#include <type_traits>

#include "webauthn/software.hpp"

namespace webauthn::software::dll {

static_assert(std::is_trivially_copyable_v<Settings> && std::is_trivially_copyable_v<Counters> &&
              std::is_trivially_copyable_v<PluginCall>);

using MakeCredentialObserver = void (*)(const MakeCredentialCall* call, void* context);
using GetAssertionObserver = void (*)(const GetAssertionCall* call, void* context);

using ConfigureFn = void (*)(const Settings* settings);
using ResetFn = void (*)();
using CountersFn = void (*)(Counters* out);
using ObserveMakeCredentialFn = void (*)(MakeCredentialObserver observer, void* context);
using ObserveGetAssertionFn = void (*)(GetAssertionObserver observer, void* context);
// Writes up to `capacity` entries; returns how many there are in all.
using PluginCallsFn = DWORD (*)(PluginCall* out, DWORD capacity);
// Writes up to `capacity` bytes of the secret; returns its size (0: unknown).
using CredentialSecretFn = DWORD (*)(const BYTE* id, DWORD id_size, BYTE* out, DWORD capacity);

inline constexpr const char* kConfigure = "TvSoftwareConfigure";
inline constexpr const char* kReset = "TvSoftwareReset";
inline constexpr const char* kCounters = "TvSoftwareCounters";
inline constexpr const char* kObserveMakeCredential = "TvSoftwareObserveMakeCredential";
inline constexpr const char* kObserveGetAssertion = "TvSoftwareObserveGetAssertion";
inline constexpr const char* kPluginCalls = "TvSoftwarePluginCalls";
inline constexpr const char* kCredentialSecret = "TvSoftwareCredentialSecret";

}  // namespace webauthn::software::dll
