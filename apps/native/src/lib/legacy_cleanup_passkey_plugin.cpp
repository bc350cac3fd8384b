/*
 * Unregisters the old passkey authenticator through the loaded WebAuthn function table. Missing
 * functions, a failed state query and "not found" results all count as nothing to do.
 */
#include "legacy_cleanup_passkey_plugin.hpp"

#include <array>
#include <charconv>
#include <cstdint>

namespace tessavondri {
namespace {

using webauthn::HRESULT;

// ERROR_FILE_NOT_FOUND and ERROR_NOT_FOUND as HRESULTs, and NTE_NOT_FOUND.
constexpr std::array<std::uint32_t, 3> kNotFoundCodes{0x80070002, 0x80070490, 0x80090011};

bool counts_as_success(HRESULT result) {
  // Any non-negative HRESULT is success. A negative one passes only when its bits, compared
  // unsigned, match one of the three not-found codes.
  if (result >= 0) return true;
  for (std::uint32_t code : kNotFoundCodes)
    if (static_cast<std::uint32_t>(result) == code) return true;
  return false;
}

std::string hex(HRESULT result) {
  // Eight hex digits hold any 32-bit value without padding, so 0x80070005 prints as "0x80070005"
  // and 5 prints as "0x5".
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(result), 16).ptr;
  return "0x" + std::string(digits, end);
}

// A missing function counts as success.
std::expected<void, std::string> call_removal(webauthn::PluginRemoveFn remove, const char* name) {
  if (!remove) return {};
  if (HRESULT result = remove(&kOldProviderClassId); !counts_as_success(result))
    return std::unexpected(std::string(name) + " failed with " + hex(result));
  return {};
}

}  // namespace

std::expected<void, std::string> unregister_passkey_plugin(const webauthn::Api& api) {
  if (!api.WebAuthNPluginGetAuthenticatorState) return {};
  std::int32_t state = 0;
  // A failing state query is taken to mean that no such authenticator is registered.
  if (api.WebAuthNPluginGetAuthenticatorState(&kOldProviderClassId, &state) < 0) return {};
  if (auto removed = call_removal(api.WebAuthNPluginAuthenticatorRemoveAllCredentials,
                                  "WebAuthNPluginAuthenticatorRemoveAllCredentials");
      !removed)
    return removed;
  return call_removal(api.WebAuthNPluginRemoveAuthenticator, "WebAuthNPluginRemoveAuthenticator");
}

}  // namespace tessavondri
