// Run where the system folder holds no usable webauthn.dll: none at all, one
// only beside the program, or one that lacks a WebAuthn export. The program
// must then behave as a PC without the WebAuthn API and keep no copy loaded.
#include <gtest/gtest.h>

#include "legacy_cleanup_passkey_plugin.hpp"
#include "passkey/capabilities.hpp"
#include "webauthn/loader.hpp"

namespace tessavondri::passkey::testing {
namespace {

TEST(NoUsableWebAuthnDll, LeavesTheCleanupNothingToRemove) {
  EXPECT_TRUE(unregister_passkey_plugin(webauthn::load_api(sys::load_system_library).table));
  EXPECT_EQ(GetModuleHandleW(L"webauthn.dll"), nullptr) << "the clean-up frees what it loaded";
}

TEST(NoUsableWebAuthnDll, KeepsNoCopyLoaded) {
  capabilities_of(webauthn::system_api());
  EXPECT_EQ(GetModuleHandleW(L"webauthn.dll"), nullptr);
}

}  // namespace
}  // namespace tessavondri::passkey::testing
