// Run where the system folder holds no usable webauthn.dll: none at all, one
// only beside the program, or one that lacks a WebAuthn export. The program
// must then behave as a PC without the WebAuthn API and keep no copy loaded.
#include <gtest/gtest.h>

#include "ceremony_fixture.hpp"
#include "legacy_cleanup_passkey_plugin.hpp"
#include "passkey/authentication.hpp"
#include "passkey/capabilities.hpp"
#include "passkey/registration.hpp"

namespace tessavondri::passkey::testing {
namespace {

TEST(NoUsableWebAuthnDll, MeansApiVersionZero) {
  EXPECT_EQ(windows_passkey_capabilities().dump(),
            R"({"apiVersion":0,"authentication":false,"prf":false,"registration":false,"windows":true})");
  const auto registered = register_passkey(test_window(), creation_options());
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "Windows needs WebAuthn API version 8 or newer for passkey PRF registration");
  const auto authenticated = authenticate_passkey(test_window(), request_options(nullptr));
  ASSERT_FALSE(authenticated.has_value());
  EXPECT_EQ(authenticated.error(), "Windows needs WebAuthn API version 4 or newer for passkey PRF authentication");
}

TEST(NoUsableWebAuthnDll, LeavesTheCleanupNothingToRemove) {
  EXPECT_TRUE(unregister_passkey_plugin(sys::load_system_library));
}

TEST(NoUsableWebAuthnDll, KeepsNoCopyLoaded) {
  windows_passkey_capabilities();
  EXPECT_EQ(GetModuleHandleW(L"webauthn.dll"), nullptr);
}

}  // namespace
}  // namespace tessavondri::passkey::testing
