#pragma once
// Removing the passkey provider that an older build registered with Windows
// as a WebAuthn plug-in authenticator.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "system/system_library.hpp"

namespace tessavondri {

// The layout of a Windows GUID, which the plug-in functions take by pointer.
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::array<std::uint8_t, 8> data4;
};
static_assert(sizeof(Guid) == 16);

using HResult = std::int32_t;

// {33C83A9B-B4F5-4A9D-96A8-3F6CE16D2A54}
inline constexpr Guid kOldProviderClassId{
    0x33C83A9B, 0xB4F5, 0x4A9D, {0x96, 0xA8, 0x3F, 0x6C, 0xE1, 0x6D, 0x2A, 0x54}};

inline constexpr std::string_view kWebAuthnLibrary = "webauthn.dll";
inline constexpr const char* kGetAuthenticatorState = "WebAuthNPluginGetAuthenticatorState";
inline constexpr const char* kRemoveAllCredentials = "WebAuthNPluginAuthenticatorRemoveAllCredentials";
inline constexpr const char* kRemoveAuthenticator = "WebAuthNPluginRemoveAuthenticator";

// The shapes of the three functions (x64 has a single calling convention).
using GetAuthenticatorStateFunction = HResult(const Guid* class_id, std::int32_t* state);
using RemoveFunction = HResult(const Guid* class_id);

// Succeeds when there is nothing to remove: no library, no plug-in functions,
// or no such authenticator. Otherwise removes its credentials and then the
// authenticator itself; a failure other than "not found" is the error, and a
// failed credential removal leaves the authenticator in place.
std::expected<void, std::string> unregister_passkey_plugin(const sys::SystemLibraryLoader& load_library);

}  // namespace tessavondri
