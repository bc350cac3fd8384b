#include "legacy_cleanup_passkey_plugin.hpp"

#include <charconv>

namespace tessavondri {
namespace {

// ERROR_FILE_NOT_FOUND and ERROR_NOT_FOUND as HRESULTs, and NTE_NOT_FOUND.
constexpr std::array<std::uint32_t, 3> kNotFoundCodes{0x80070002, 0x80070490, 0x80090011};

bool counts_as_success(HResult result) {
  if (result >= 0) return true;
  for (std::uint32_t code : kNotFoundCodes)
    if (static_cast<std::uint32_t>(result) == code) return true;
  return false;
}

std::string hex(HResult result) {
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(result), 16).ptr;
  return "0x" + std::string(digits, end);
}

// A missing function counts as success.
std::expected<void, std::string> call_removal(const sys::SystemLibrary& library, const char* name) {
  auto* remove = library.function<RemoveFunction>(name);
  if (!remove) return {};
  if (HResult result = remove(&kOldProviderClassId); !counts_as_success(result))
    return std::unexpected(std::string(name) + " failed with " + hex(result));
  return {};
}

}  // namespace

std::expected<void, std::string> unregister_passkey_plugin(const sys::SystemLibraryLoader& load_library) {
  auto library = load_library(kWebAuthnLibrary);
  if (!library) return {};
  auto* get_state = (*library)->function<GetAuthenticatorStateFunction>(kGetAuthenticatorState);
  if (!get_state) return {};
  std::int32_t state = 0;
  if (get_state(&kOldProviderClassId, &state) < 0) return {};
  if (auto removed = call_removal(**library, kRemoveAllCredentials); !removed) return removed;
  return call_removal(**library, kRemoveAuthenticator);
}

}  // namespace tessavondri
