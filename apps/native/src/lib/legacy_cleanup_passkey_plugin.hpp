#pragma once
// Removing the passkey provider that an older build registered with Windows
// as a WebAuthn plug-in authenticator.
#include <expected>
#include <string>

#include "webauthn/api.hpp"

namespace tessavondri {

// {33C83A9B-B4F5-4A9D-96A8-3F6CE16D2A54}
inline constexpr webauthn::GUID kOldProviderClassId{
    0x33C83A9B, 0xB4F5, 0x4A9D, {0x96, 0xA8, 0x3F, 0x6C, 0xE1, 0x6D, 0x2A, 0x54}};

// Succeeds when there is nothing to remove: no plug-in functions in `api` or
// no such authenticator. Otherwise removes its credentials and then the
// authenticator itself; a failure other than "not found" is the error, and a
// failed credential removal leaves the authenticator in place.
std::expected<void, std::string> unregister_passkey_plugin(const webauthn::Api& api);

}  // namespace tessavondri
