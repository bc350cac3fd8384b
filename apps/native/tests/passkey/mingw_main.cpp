// A program around the ceremonies, so the cross build links them with the
// webauthn.dll loader for Windows.
#include "passkey/authentication.hpp"
#include "passkey/capabilities.hpp"
#include "passkey/registration.hpp"

int main() {
  using tessavondri::passkey::Json;
  const webauthn::Api& api = webauthn::system_api();
  const bool registered = tessavondri::passkey::register_passkey(api, nullptr, Json::object()).has_value();
  const bool authenticated = tessavondri::passkey::authenticate_passkey(api, nullptr, Json::object()).has_value();
  return registered || authenticated || tessavondri::passkey::capabilities_of(api).empty();
}
