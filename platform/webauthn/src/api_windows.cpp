// webauthn.dll from the system folder only, so a copy planted beside the
// program or on the search path is never loaded.
#include "absent.hpp"

namespace webauthn {
namespace {

template <class Fn>
bool resolve(HMODULE module, const char* name, Fn& out) {
  FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr) return false;
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
  return true;
}

// A library that lacks one of the five functions counts as absent. A complete
// one stays loaded for the life of the process.
Api load() {
  HMODULE module = LoadLibraryExW(L"webauthn.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return absent_api();
  Api table{};
  const bool complete =
      resolve(module, "WebAuthNGetApiVersionNumber", table.WebAuthNGetApiVersionNumber) &&
      resolve(module, "WebAuthNAuthenticatorMakeCredential", table.WebAuthNAuthenticatorMakeCredential) &&
      resolve(module, "WebAuthNAuthenticatorGetAssertion", table.WebAuthNAuthenticatorGetAssertion) &&
      resolve(module, "WebAuthNFreeCredentialAttestation", table.WebAuthNFreeCredentialAttestation) &&
      resolve(module, "WebAuthNFreeAssertion", table.WebAuthNFreeAssertion);
  if (!complete) {
    FreeLibrary(module);
    return absent_api();
  }
  return table;
}

}  // namespace

const Api& api() {
  static const Api table = load();
  return table;
}

}  // namespace webauthn
