/*
 * Loads webauthn.dll through an injected loader and builds the Api table from its exports, falling
 * back to the absent table for anything missing.
 */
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
  // Starting from the absent table leaves the stubs in the ceremony slots when the library is
  // incomplete.
  Api table = absent_api();
  Api ceremonies{};
  const bool complete =
      resolve(**library, "WebAuthNGetApiVersionNumber", ceremonies.WebAuthNGetApiVersionNumber) &&
      resolve(**library, "WebAuthNAuthenticatorMakeCredential", ceremonies.WebAuthNAuthenticatorMakeCredential) &&
      resolve(**library, "WebAuthNAuthenticatorGetAssertion", ceremonies.WebAuthNAuthenticatorGetAssertion) &&
      resolve(**library, "WebAuthNFreeCredentialAttestation", ceremonies.WebAuthNFreeCredentialAttestation) &&
      resolve(**library, "WebAuthNFreeAssertion", ceremonies.WebAuthNFreeAssertion);
  // All five are taken or none; a partial set resolved into ceremonies is dropped.
  if (complete) table = ceremonies;
  // Plugin functions are resolved whatever the ceremony result, and a missing export leaves its
  // slot null.
  resolve(**library, "WebAuthNPluginGetAuthenticatorState", table.WebAuthNPluginGetAuthenticatorState);
  resolve(**library, "WebAuthNPluginAuthenticatorRemoveAllCredentials",
          table.WebAuthNPluginAuthenticatorRemoveAllCredentials);
  resolve(**library, "WebAuthNPluginRemoveAuthenticator", table.WebAuthNPluginRemoveAuthenticator);
  // The library is returned with the table, so the resolved function pointers stay valid while the
  // caller holds it.
  return {table, std::move(*library), complete};
}

}  // namespace webauthn
