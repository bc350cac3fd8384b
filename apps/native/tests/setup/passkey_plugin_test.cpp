/*
 * Table-driven tests of `unregister_passkey_plugin` against tables from `FakeWebAuthn::api()`.
 * They check which HRESULTs count as success, which functions are called and in what order, and
 * that every call gets the same class identifier bytes.
 */
#include <gtest/gtest.h>

#include "fake_webauthn.hpp"
#include "legacy_cleanup_passkey_plugin.hpp"

namespace tessavondri {
namespace {

using webauthn::HRESULT;
using testing::kGetAuthenticatorState;
using testing::kRemoveAllCredentials;
using testing::kRemoveAuthenticator;

// Turns an unsigned 32-bit code into an HRESULT, so codes with the high bit set can be written in
// hex.
constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT kFileNotFound = hr(0x80070002);
constexpr HRESULT kNotFound = hr(0x80070490);
constexpr HRESULT kNteNotFound = hr(0x80090011);
constexpr HRESULT kFail = hr(0x80004005);
constexpr HRESULT kAccessDenied = hr(0x80070005);
// A positive result, which the cases show counts as success.
constexpr HRESULT kFalse = 1;

// Kept as `std::string` so they compare directly with `fake.calls`.
const std::string kGet = kGetAuthenticatorState;
const std::string kRemoveAll = kRemoveAllCredentials;
const std::string kRemove = kRemoveAuthenticator;

// Returned by value before `api()` is called, so the active pointer is set on the fake the test
// actually holds.
testing::FakeWebAuthn fake_with(void (*script)(testing::FakeWebAuthn&)) {
  testing::FakeWebAuthn fake;
  script(fake);
  return fake;
}

struct Case {
  const char* name;
  void (*script)(testing::FakeWebAuthn&);
  bool succeeds;
  std::vector<std::string> calls;
};

// No API or no functions means success with no calls, and any failed state query means success
// after the query alone. A failed credential removal stops before `remove` and fails, and a failed
// provider removal fails. With either removal missing, the other still runs.
TEST(UnregisterPasskeyPlugin, FollowsTheHresultRules) {
  const Case cases[] = {
      {"no WebAuthn API", [](auto& f) { f.present = false; }, true, {}},
      {"no plug-in functions", [](auto& f) { f.has_get_state = f.has_remove_all = f.has_remove = false; }, true, {}},
      {"not registered", [](auto& f) { f.get_state = kNotFound; }, true, {kGet}},
      {"state query fails otherwise", [](auto& f) { f.get_state = kFail; }, true, {kGet}},
      {"registered and removed", [](auto&) {}, true, {kGet, kRemoveAll, kRemove}},
      {"positive results are success", [](auto& f) { f.get_state = f.remove_all = f.remove = kFalse; }, true,
       {kGet, kRemoveAll, kRemove}},
      {"credential removal fails: provider kept", [](auto& f) { f.remove_all = kFail; }, false, {kGet, kRemoveAll}},
      {"provider removal fails", [](auto& f) { f.remove = kAccessDenied; }, false, {kGet, kRemoveAll, kRemove}},
      {"no credential removal", [](auto& f) { f.has_remove_all = false; }, true, {kGet, kRemove}},
      {"no credential removal, provider removal fails",
       [](auto& f) {
         f.has_remove_all = false;
         f.remove = kFail;
       },
       false, {kGet, kRemove}},
      {"no provider removal", [](auto& f) { f.has_remove = false; }, true, {kGet, kRemoveAll}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeWebAuthn fake = fake_with(c.script);
    auto result = unregister_passkey_plugin(fake.api());
    EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error());
    EXPECT_EQ(fake.calls, c.calls);
  }
}

TEST(UnregisterPasskeyPlugin, TheNotFoundCodesCountAsSuccessForBothRemovals) {
  for (HRESULT code : {kFileNotFound, kNotFound, kNteNotFound}) {
    // A pointer to member selects which removal gets the not-found code.
    for (HRESULT testing::FakeWebAuthn::*removal : {&testing::FakeWebAuthn::remove_all, &testing::FakeWebAuthn::remove}) {
      SCOPED_TRACE(static_cast<std::uint32_t>(code));
      testing::FakeWebAuthn fake;
      fake.*removal = code;
      // A not-found code on either removal counts as success, and the later call still happens.
      EXPECT_TRUE(unregister_passkey_plugin(fake.api()));
      EXPECT_EQ(fake.calls, (std::vector<std::string>{kGet, kRemoveAll, kRemove}));
    }
  }
}

TEST(UnregisterPasskeyPlugin, PassesTheOldProvidersClassIdentifierInGuidLayout) {
  testing::FakeWebAuthn fake;
  ASSERT_TRUE(unregister_passkey_plugin(fake.api()));
  // {33C83A9B-B4F5-4A9D-96A8-3F6CE16D2A54} as it lies in memory on x86_64.
  const std::array<unsigned char, 16> expected{0x9B, 0x3A, 0xC8, 0x33, 0xF5, 0xB4, 0x9D, 0x4A,
                                               0x96, 0xA8, 0x3F, 0x6C, 0xE1, 0x6D, 0x2A, 0x54};
  // One identifier is recorded per call, and all three must match.
  ASSERT_EQ(fake.class_ids.size(), 3u);
  for (const auto& received : fake.class_ids) EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace tessavondri
