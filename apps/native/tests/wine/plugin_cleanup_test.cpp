// The clean-up's removal of the old passkey provider, through the system
// folder's webauthn.dll and its plug-in functions.
#include <gtest/gtest.h>

#include <cstring>

#include "legacy_cleanup_passkey_plugin.hpp"
#include "webauthn/loader.hpp"
#include "webauthn/software.hpp"

namespace tessavondri {
namespace {

namespace software = webauthn::software;
using Function = software::PluginFunction;

// Reinterprets a 32-bit code's bits as an HRESULT, so codes with the top bit set can be written as
// hex literals.
constexpr webauthn::HRESULT hr(std::uint32_t code) { return static_cast<webauthn::HRESULT>(code); }

// Returns the plug-in functions the clean-up called, in order, and flags any call made with a
// class identifier other than kOldProviderClassId.
std::vector<Function> functions_called() {
  std::vector<Function> out;
  for (const auto& call : software::plugin_calls()) {
    EXPECT_EQ(std::memcmp(&call.class_id, &kOldProviderClassId, sizeof(webauthn::GUID)), 0) << "another class identifier";
    out.push_back(call.function);
  }
  return out;
}

// Resets both before and after, so neither a script nor logged calls leak between tests.
class PluginCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override { software::reset(); }
  void TearDown() override { software::reset(); }
};

// The clean-up first asks for the provider's state and stops there when it is not registered;
// otherwise it removes all credentials, then the provider. Per the cases, the credential-removal
// code named "not found" still counts as success and goes on. Another credential-removal failure
// stops before the provider is removed, and a refused provider removal fails the clean-up.
TEST_F(PluginCleanupTest, FollowsWhatTheDllAnswers) {
  const struct {
    const char* name;
    software::PluginScript plugin;
    bool succeeds;
    std::vector<Function> calls;
  } cases[] = {
      {"not registered", {}, true, {Function::get_authenticator_state}},
      {"registered and removed", {.registered = true}, true,
       {Function::get_authenticator_state, Function::remove_all_credentials, Function::remove_authenticator}},
      {"credentials not found", {.registered = true, .remove_all_credentials = hr(0x80070490)}, true,
       {Function::get_authenticator_state, Function::remove_all_credentials, Function::remove_authenticator}},
      {"credential removal fails: provider kept", {.registered = true, .remove_all_credentials = hr(0x80004005)},
       false, {Function::get_authenticator_state, Function::remove_all_credentials}},
      {"provider removal refused", {.registered = true, .remove_authenticator = hr(0x80070005)}, false,
       {Function::get_authenticator_state, Function::remove_all_credentials, Function::remove_authenticator}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's script and call log, so each case sees only its own calls.
    software::reset();
    software::configure({.plugin = c.plugin});
    const auto result = unregister_passkey_plugin(webauthn::load_api(sys::load_system_library).table);
    EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error());
    EXPECT_EQ(functions_called(), c.calls);
  }
}

// After a successful removal, the reset leaves the DLL reporting nothing registered, so the second
// run only queries the state and succeeds.
TEST_F(PluginCleanupTest, ASecondRunFindsNothingLeftToRemove) {
  software::configure({.plugin = {.registered = true}});
  ASSERT_TRUE(unregister_passkey_plugin(webauthn::load_api(sys::load_system_library).table));
  software::reset();
  ASSERT_TRUE(unregister_passkey_plugin(webauthn::load_api(sys::load_system_library).table));
  EXPECT_EQ(functions_called(), std::vector<Function>{Function::get_authenticator_state});
}

}  // namespace
}  // namespace tessavondri
