// A program around the webauthn.dll loader, so the cross build links it
// against the Windows system libraries.
#include "webauthn/api.hpp"

int main() { return webauthn::system_api().WebAuthNGetApiVersionNumber() > 0 ? 0 : 1; }
