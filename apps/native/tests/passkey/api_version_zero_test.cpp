// Where the WebAuthn API is missing, it reports version 0: the capabilities
// say so and both ceremonies refuse to start.
#include <gtest/gtest.h>

#include "ceremony_fixture.hpp"
#include "passkey/authentication.hpp"
#include "passkey/capabilities.hpp"
#include "passkey/registration.hpp"

namespace tessavondri::passkey::testing {
namespace {

TEST(NoUsableWebAuthnApi, MeansApiVersionZero) {
  const webauthn::Api& api = without_passkeys();
  EXPECT_EQ(capabilities_of(api).dump(),
            R"({"apiVersion":0,"authentication":false,"prf":false,"registration":false,"windows":true})");
  const auto registered = register_passkey(api, test_window(), creation_options());
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "Windows needs WebAuthn API version 8 or newer for passkey PRF registration");
  const auto authenticated = authenticate_passkey(api, test_window(), request_options(nullptr));
  ASSERT_FALSE(authenticated.has_value());
  EXPECT_EQ(authenticated.error(), "Windows needs WebAuthn API version 4 or newer for passkey PRF authentication");
}

}  // namespace
}  // namespace tessavondri::passkey::testing
