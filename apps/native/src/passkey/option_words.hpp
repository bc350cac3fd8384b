#pragma once
// Option words and the timeout, turned into Windows values. None of these
// fail: an absent or unknown word means "any".
#include <optional>
#include <string_view>

#include "passkey/request.hpp"
#include "webauthn/types.hpp"

namespace tessavondri::passkey {

webauthn::DWORD map_authenticator_attachment(std::optional<std::string_view> word);
webauthn::DWORD map_attestation(std::optional<std::string_view> word);
webauthn::DWORD map_user_verification(std::optional<std::string_view> word);

struct ResidentKeyFlags {
  webauthn::BOOL require;
  webauthn::BOOL prefer;
};

ResidentKeyFlags resident_key_flags(std::optional<std::string_view> word);

// The top-level `timeout` in whole milliseconds, 120000 when unusable.
webauthn::DWORD timeout_millis(const Json& options);

}  // namespace tessavondri::passkey
