// The capability query against webauthn.dll from the system folder, with the
// API version the DLL is told to answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "passkey/capabilities.hpp"
#include "webauthn/software.hpp"

namespace tessavondri::passkey {
namespace {

namespace software = webauthn::software;

// Resets the configurable webauthn.dll after each test, so a configured API version does not carry
// into the next one.
class CapabilitiesTest : public ::testing::Test {
 protected:
  void TearDown() override { software::reset(); }
};

// Per the cases, authentication is reported from API version 4 and both prf and registration from
// 8, while versions 0 and 3 report neither and windows is always true. Comparing dumped text also
// checks the key order.
TEST_F(CapabilitiesTest, FollowTheVersionTheDllAnswers) {
  const struct {
    webauthn::DWORD version;
    bool authentication, prf_and_registration;
  } cases[] = {{0, false, false}, {3, false, false}, {4, true, false}, {7, true, false}, {8, true, true}, {9, true, true}};
  for (const auto& c : cases) {
    software::configure({.api_version = c.version});
    const Json expected{{"apiVersion", c.version},
                        {"authentication", c.authentication},
                        {"prf", c.prf_and_registration},
                        {"registration", c.prf_and_registration},
                        {"windows", true}};
    EXPECT_EQ(capabilities_of(webauthn::system_api()).dump(), expected.dump()) << "version " << c.version;
  }
}

// Lower-cases the loaded module's path before comparing, because Windows paths ignore case, and
// requires it to end in the system32 copy rather than any other.
TEST_F(CapabilitiesTest, TheDllInUseIsTheSystemFoldersCopy) {
  capabilities_of(webauthn::system_api());
  const HMODULE module = GetModuleHandleW(L"webauthn.dll");
  ASSERT_NE(module, nullptr);
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::wstring loaded(path, length);
  std::transform(loaded.begin(), loaded.end(), loaded.begin(), [](wchar_t c) { return std::towlower(c); });
  EXPECT_TRUE(loaded.ends_with(L"\\windows\\system32\\webauthn.dll")) << std::string(loaded.begin(), loaded.end());
}

}  // namespace
}  // namespace tessavondri::passkey
