// Any JSON value as the options of both ceremonies: the answer is a response
// or one of the ceremonies' own error texts, every Windows result is freed,
// and nothing crashes, leaks or hangs.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "passkey/authentication.hpp"
#include "passkey/registration.hpp"
#include "passkey/settings.hpp"
#include "webauthn/software.hpp"

namespace {

using tessavondri::passkey::Json;
namespace software = webauthn::software;

// A text passes when it equals one of the fixed texts, or when regex_match finds the whole text
// matches a pattern. A known text with more words added therefore fails. "missing rp.id" passes,
// while "Windows passkey registration failed (0x0000000A)" fails on its uppercase digit.
bool known_error(const std::string& text) {
  // Function-local statics are built once and then reused by every input.
  static const std::set<std::string> fixed{
      "native passkeys are restricted to " + std::string(tessavondri::passkey::PASSKEY_RP_ID),
      "pubKeyCredParams must be an array",
      "pubKeyCredParams.alg must be a 32-bit integer",
      "pubKeyCredParams must include a public-key algorithm",
      "user.id must contain between 1 and 64 bytes",
      "user.displayName must be a string",
      "extensions.prf.eval.first must contain exactly 32 bytes",
      "could not encode WebAuthn client data",
      "Windows passkey registration returned no credential",
      "Windows completed registration without a PRF result",
      "Windows passkey authentication returned no assertion",
      "Windows completed authentication without a PRF result",
      "Windows completed the passkey ceremony without the required PRF output",
      "Windows completed the passkey ceremony with an invalid PRF output",
  };
  static const std::regex patterns(
      "missing (rp\\.id|rp\\.name|user\\.id|user\\.name|challenge|rpId|extensions\\.prf\\.eval\\.first)"
      "|(rp\\.id|rp\\.name|user\\.id|user\\.name|challenge|rpId|extensions\\.prf\\.eval\\.first)"
      " must be a non-empty string"
      "|(challenge|user\\.id|extensions\\.prf\\.eval\\.first) must be unpadded base64url"
      "|(excludeCredentials|allowCredentials)\\.id must be (a base64url string|unpadded base64url)"
      "|Windows passkey (registration|authentication) failed \\(0x[0-9a-f]{8}\\)");
  return fixed.contains(text) || std::regex_match(text, patterns);
}

// A success must be typed "public-key" and have an id equal to its rawId. A failure must be a
// known text. The counters build up from the last reset, so the second call checks both ceremonies
// together: every attestation and assertion made must be freed, and nothing else may be freed.
void check(const std::expected<Json, std::string>& result, const char* ceremony) {
  if (result) {
    if ((*result)["type"] != "public-key" || (*result)["id"] != (*result)["rawId"]) {
      std::fprintf(stderr, "%s: malformed response %s\n", ceremony, result->dump().c_str());
      std::abort();
    }
  } else if (!known_error(result.error())) {
    std::fprintf(stderr, "%s: unexpected error text \"%s\"\n", ceremony, result.error().c_str());
    std::abort();
  }
  const software::Counters counts = software::counters();
  if (counts.attestations_made != counts.attestations_freed || counts.assertions_made != counts.assertions_freed ||
      counts.unknown_frees != 0) {
    std::fprintf(stderr, "%s: a Windows result was not freed exactly once\n", ceremony);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json options = Json::parse(data, data + size, nullptr, false);
  if (options.is_discarded()) return 0;
  // The counters are reset once per input, before both ceremonies.
  software::reset();
  // A window handle built from the integer 1, so it is not null.
  const auto window = reinterpret_cast<webauthn::HWND>(std::uintptr_t{1});
  // One value can hold valid options for both ceremonies, so a credential
  // made by the first can be used by the second.
  check(tessavondri::passkey::register_passkey(software::api(), window, options), "registration");
  // Authentication runs on the same options with no reset in between. A credential registered just
  // above can therefore be asserted here.
  check(tessavondri::passkey::authenticate_passkey(software::api(), window, options), "authentication");
  return 0;
}
