#include "webauthn/loader.hpp"

#include <type_traits>

namespace webauthn {
namespace {

template <class Fn>
bool resolve(const sys::SystemLibrary& library, const char* name, Fn& out) {
  out = library.function<std::remove_pointer_t<Fn>>(name);
  return out != nullptr;
}

}  // namespace

LoadedApi load_api(const sys::SystemLibraryLoader& load_library) {
  auto library = load_library("webauthn.dll");
  if (!library) return {absent_api(), nullptr};
  Api table{};
  const bool complete =
      resolve(**library, "WebAuthNGetApiVersionNumber", table.WebAuthNGetApiVersionNumber) &&
      resolve(**library, "WebAuthNAuthenticatorMakeCredential", table.WebAuthNAuthenticatorMakeCredential) &&
      resolve(**library, "WebAuthNAuthenticatorGetAssertion", table.WebAuthNAuthenticatorGetAssertion) &&
      resolve(**library, "WebAuthNFreeCredentialAttestation", table.WebAuthNFreeCredentialAttestation) &&
      resolve(**library, "WebAuthNFreeAssertion", table.WebAuthNFreeAssertion);
  if (!complete) return {absent_api(), nullptr};
  resolve(**library, "WebAuthNPluginGetAuthenticatorState", table.WebAuthNPluginGetAuthenticatorState);
  resolve(**library, "WebAuthNPluginAuthenticatorRemoveAllCredentials",
          table.WebAuthNPluginAuthenticatorRemoveAllCredentials);
  resolve(**library, "WebAuthNPluginRemoveAuthenticator", table.WebAuthNPluginRemoveAuthenticator);
  return {table, std::move(*library)};
}

}  // namespace webauthn
