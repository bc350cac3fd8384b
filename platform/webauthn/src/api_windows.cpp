// webauthn.dll from the system folder only (sys::load_system_library), so a
// copy planted beside the program or on the search path is never loaded.
#include <memory>
#include <type_traits>

#include "absent.hpp"
#include "system/system_library.hpp"

namespace webauthn {
namespace {

template <class Fn>
bool resolve(const sys::SystemLibrary& library, const char* name, Fn& out) {
  out = library.function<std::remove_pointer_t<Fn>>(name);
  return out != nullptr;
}

// A library that lacks one of the five functions counts as absent. A complete
// one stays loaded for the life of the process.
Api load() {
  auto library = sys::load_system_library("webauthn.dll");
  if (!library) return absent_api();
  Api table{};
  const bool complete =
      resolve(**library, "WebAuthNGetApiVersionNumber", table.WebAuthNGetApiVersionNumber) &&
      resolve(**library, "WebAuthNAuthenticatorMakeCredential", table.WebAuthNAuthenticatorMakeCredential) &&
      resolve(**library, "WebAuthNAuthenticatorGetAssertion", table.WebAuthNAuthenticatorGetAssertion) &&
      resolve(**library, "WebAuthNFreeCredentialAttestation", table.WebAuthNFreeCredentialAttestation) &&
      resolve(**library, "WebAuthNFreeAssertion", table.WebAuthNFreeAssertion);
  if (!complete) return absent_api();
  static const std::unique_ptr<sys::SystemLibrary> kept = std::move(*library);
  return table;
}

}  // namespace

const Api& api() {
  static const Api table = load();
  return table;
}

}  // namespace webauthn
