/*
 * Maps the option words to Windows constants by exact string comparison. An empty optional
 * compares unequal to every word, so it falls through to the last return of each function.
 */
#include "passkey/option_words.hpp"

#include <cmath>

#include "webauthn/structures.hpp"

namespace tessavondri::passkey {

using namespace webauthn;

namespace {

// Two minutes, used when timeout is absent, not a number, not finite, or not positive.
constexpr DWORD kDefaultTimeout = 120000;
// The largest DWORD held as a double, so larger timeouts are clamped instead of overflowing the
// cast.
constexpr double kLongestTimeout = 4294967295.0;

}  // namespace

DWORD map_authenticator_attachment(std::optional<std::string_view> word) {
  if (word == "platform") return WEBAUTHN_AUTHENTICATOR_ATTACHMENT_PLATFORM;
  if (word == "cross-platform") return WEBAUTHN_AUTHENTICATOR_ATTACHMENT_CROSS_PLATFORM;
  return WEBAUTHN_AUTHENTICATOR_ATTACHMENT_ANY;
}

DWORD map_attestation(std::optional<std::string_view> word) {
  if (word == "none") return WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_NONE;
  if (word == "indirect") return WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_INDIRECT;
  // Enterprise attestation is never asked for; it is taken as direct.
  if (word == "direct" || word == "enterprise") return WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_DIRECT;
  return WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_ANY;
}

DWORD map_user_verification(std::optional<std::string_view> word) {
  if (word == "required") return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED;
  if (word == "preferred") return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_PREFERRED;
  if (word == "discouraged") return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_DISCOURAGED;
  return WEBAUTHN_USER_VERIFICATION_REQUIREMENT_ANY;
}

// "required" sets both require and prefer, "preferred" sets only prefer, and any other word sets
// neither.
ResidentKeyFlags resident_key_flags(std::optional<std::string_view> word) {
  if (word == "required") return {kTrue, kTrue};
  if (word == "preferred") return {kFalse, kTrue};
  return {kFalse, kFalse};
}

DWORD timeout_millis(const Json& options) {
  const Json* timeout = find_member(&options, "timeout");
  if (timeout == nullptr || !timeout->is_number()) return kDefaultTimeout;
  const double value = timeout->get<double>();
  if (!std::isfinite(value) || value <= 0) return kDefaultTimeout;
  if (value >= kLongestTimeout) return static_cast<DWORD>(kLongestTimeout);
  // For example, 1500.9 gives 1500, and 0.5 passes the positive check but gives 0.
  return static_cast<DWORD>(value);  // truncates toward zero
}

}  // namespace tessavondri::passkey
