// Answers WebAuthn options for the relying-party test: one JSON request per
// input line ({"ceremony": "register" | "authenticate", "options": ...}), one
// JSON line back with the response, or the error text. The credentials live
// in this process's software authenticator, so one process serves a whole
// registration-then-authentication run. Each answer also carries the
// credential's hmac-secret so the relying party can compute the PRF itself.
#include <iostream>
#include <string>

#include "authenticator.hpp"
#include "passkey/authentication.hpp"
#include "passkey/registration.hpp"
#include "system/base64url.hpp"
#include "webauthn/software.hpp"

namespace {

using tessavondri::passkey::Json;
using tessavondri::passkey::testing::authenticator;

Json answer(const Json& request) {
  const auto window = reinterpret_cast<webauthn::HWND>(std::uintptr_t{1});
  const std::string ceremony = request.value("ceremony", "");
  const Json& options = request.at("options");
  const auto result = ceremony == "register"
                          ? tessavondri::passkey::register_passkey(authenticator(), window, options)
                          : tessavondri::passkey::authenticate_passkey(authenticator(), window, options);
  if (!result) return Json{{"error", result.error()}};
  const auto id = sys::base64url_decode((*result)["id"].get<std::string>()).value();
  return Json{{"response", *result},
              {"prfSecret", sys::base64url_encode(webauthn::software::credential_secret(id))}};
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << answer(Json::parse(line)).dump() << std::endl;
  }
  return 0;
}
