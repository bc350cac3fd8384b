// Authentication against the software authenticator, with a credential made
// by a registration first.
#include "passkey/authentication.hpp"

#include "ceremony_fixture.hpp"
#include "passkey/registration.hpp"

namespace tessavondri::passkey::testing {
namespace {

using namespace webauthn;

// Every test here starts with one credential already registered through the software
// authenticator, so each assertion has a known credential to name.
class AuthenticationTest : public CeremonyTest {
 protected:
  // Runs the base reset first, then registers with the default creation options. An ASSERT failure
  // inside SetUp stops the test before its body runs. The returned id is kept as base64url text.
  void SetUp() override {
    CeremonyTest::SetUp();
    const auto registered = register_passkey(authenticator(), test_window(), creation_options());
    ASSERT_TRUE(registered.has_value()) << registered.error();
    credential_id_ = (*registered)["id"].get<std::string>();
  }

  // An allowCredentials array naming only the credential registered in SetUp.
  Json allow_list() const { return Json::array({{{"id", credential_id_}, {"type", "public-key"}}}); }

  std::string credential_id_;
};

// The cases are ordered so each fails at a later check than the one before, which pins the
// validation order: API version, rpId present, rpId a string, rpId equal to PASSKEY_RP_ID,
// challenge, PRF input, then allowCredentials. With version 3, even an empty object or the no-op
// patch [] is refused first. rpId 7 gives the type error rather than the restriction, so the type
// is checked before the value.
TEST_F(AuthenticationTest, FirstFailingStepNamesTheError) {
  const struct {
    DWORD api_version;
    std::optional<std::string> patch;
    std::string error;
  } cases[] = {
      {3, std::nullopt, "Windows needs WebAuthn API version 4 or newer for passkey PRF authentication"},
      {3, "[]", "Windows needs WebAuthn API version 4 or newer for passkey PRF authentication"},
      {4, std::nullopt, "missing rpId"},
      {4, R"([{"op":"replace","path":"/rpId","value":"example.com"},{"op":"remove","path":"/challenge"}])",
       "native passkeys are restricted to " + std::string(PASSKEY_RP_ID)},
      {4, R"([{"op":"replace","path":"/rpId","value":7}])", "rpId must be a non-empty string"},
      {4, R"([{"op":"remove","path":"/challenge"},{"op":"remove","path":"/extensions"}])", "missing challenge"},
      {4, R"([{"op":"replace","path":"/challenge","value":"A"},{"op":"remove","path":"/extensions"}])",
       "challenge must be unpadded base64url"},
      {4, R"([{"op":"remove","path":"/extensions/prf"},{"op":"add","path":"/allowCredentials","value":[{"id":1}]}])",
       "missing extensions.prf.eval.first"},
      {4, R"([{"op":"replace","path":"/extensions/prf/eval/first","value":"AA"}])",
       "extensions.prf.eval.first must contain exactly 32 bytes"},
      {4, R"([{"op":"add","path":"/allowCredentials","value":[{"id":1}]}])", "allowCredentials.id must be a base64url string"},
      {4, R"([{"op":"add","path":"/allowCredentials","value":[{"id":"A"}]}])", "allowCredentials.id must be unpadded base64url"},
  };
  // Each case must be refused before Windows is asked: the observer counts calls into the
  // assertion entry point, and that count must stay at zero.
  for (const auto& c : cases) {
    script({.api_version = c.api_version});
    unsigned windows_calls = 0;
    software::observe_get_assertion([&](const software::GetAssertionCall&) { ++windows_calls; });
    // No patch means a bare empty object, not the default request, while the patch [] leaves the
    // default request unchanged.
    const Json options = c.patch ? patched(request_options(nullptr), c.patch->c_str()) : Json::object();
    const auto result = authenticate_passkey(authenticator(), test_window(), options);
    // Labels each failure with its patch text, or {} for the bare object.
    const std::string label = c.patch.value_or("{}");
    ASSERT_FALSE(result.has_value()) << label;
    EXPECT_EQ(result.error(), c.error) << label;
    EXPECT_EQ(windows_calls, 0u) << label;
  }
}

// Checks every field of the assertion options built from a request with two allowed credentials
// and a PRF input of 32 bytes of 0x77.
TEST_F(AuthenticationTest, WindowsGetsEveryFieldAsIntended) {
  Json options = request_options(allow_list(), filled(32, 0x77));
  // A second entry with no type is still accepted; its id decodes to three bytes, which the
  // observer checks by length.
  options["allowCredentials"].push_back({{"id", "AAEC"}});
  // This nested userVerification has no effect: the top-level "required" from request_options is
  // what reaches Windows.
  options["authenticatorSelection"] = {{"userVerification", "discouraged"}};
  bool called = false;
  software::observe_get_assertion([&](const software::GetAssertionCall& call) {
    called = true;
    EXPECT_EQ(call.window, test_window());
    std::u16string rp_id;
    // Copies the wide rp id one character at a time, so the comparison holds whatever width the
    // platform gives WCHAR.
    for (PCWSTR p = call.rp_id; *p != 0; ++p) rp_id += static_cast<char16_t>(*p);
    EXPECT_EQ(rp_id, u"tessavondri.com");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.client_data->pbClientDataJSON),
                          call.client_data->cbClientDataJSON),
              R"({"type":"webauthn.get","challenge":"Z2V0LWNoYWxsZW5nZQ","origin":")" + std::string(PASSKEY_ORIGIN) +
                  R"(","crossOrigin":false})");
    const auto& o = *call.options;
    // Options structure version 6, and the 30000 ms timeout that request_options sets.
    EXPECT_EQ(o.dwVersion, 6u);
    EXPECT_EQ(o.dwTimeoutMilliseconds, 30000u);
    ASSERT_EQ(o.CredentialList.cCredentials, 2u);
    const auto& first = o.CredentialList.pCredentials[0];
    EXPECT_EQ(b64(Bytes(first.pbId, first.pbId + first.cbId)), credential_id_);
    EXPECT_EQ(o.CredentialList.pCredentials[1].cbId, 3u);
    // PRF is not passed as an extension entry; it travels only as the global HMAC salt checked
    // below.
    EXPECT_EQ(o.Extensions.cExtensions, 0u);
    EXPECT_EQ(o.Extensions.pExtensions, nullptr);
    EXPECT_EQ(o.dwAuthenticatorAttachment, 0u);
    EXPECT_EQ(o.dwUserVerificationRequirement, WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED);
    EXPECT_EQ(o.dwFlags, 0u);
    EXPECT_EQ(o.pwszU2fAppId, nullptr);
    EXPECT_EQ(o.pbU2fAppId, nullptr);
    EXPECT_EQ(o.pCancellationId, nullptr);
    EXPECT_EQ(o.pAllowCredentialList, nullptr);
    EXPECT_EQ(o.dwCredLargeBlobOperation, 0u);
    EXPECT_EQ(o.cbCredLargeBlob, 0u);
    EXPECT_EQ(o.pbCredLargeBlob, nullptr);
    EXPECT_EQ(o.bBrowserInPrivateMode, kFalse);
    ASSERT_NE(o.pHmacSecretSaltValues, nullptr);
    EXPECT_EQ(o.pHmacSecretSaltValues->cCredWithHmacSecretSaltList, 0u);
    EXPECT_EQ(o.pHmacSecretSaltValues->pCredWithHmacSecretSaltList, nullptr);
    // The global salt carries the PRF input unchanged in first, and nothing in second.
    const WEBAUTHN_HMAC_SECRET_SALT* salt = o.pHmacSecretSaltValues->pGlobalHmacSalt;
    ASSERT_NE(salt, nullptr);
    EXPECT_EQ(Bytes(salt->pbFirst, salt->pbFirst + salt->cbFirst), filled(32, 0x77));
    EXPECT_EQ(salt->cbSecond, 0u);
    EXPECT_EQ(salt->pbSecond, nullptr);
  });
  ASSERT_TRUE(authenticate_passkey(authenticator(), test_window(), options).has_value());
  EXPECT_TRUE(called);
}

// A null allow list, which request_options leaves out, and an empty array must both reach Windows
// as a zero count with a null pointer. count starts at 99, so a call that never happened would
// show.
TEST_F(AuthenticationTest, NoAllowListMeansNoCredentials) {
  for (const Json& allow : {Json(), Json::array()}) {
    DWORD count = 99;
    const WEBAUTHN_CREDENTIAL* pointer = nullptr;
    software::observe_get_assertion([&](const software::GetAssertionCall& call) {
      count = call.options->CredentialList.cCredentials;
      pointer = call.options->CredentialList.pCredentials;
    });
    ASSERT_TRUE(authenticate_passkey(authenticator(), test_window(), request_options(allow)).has_value());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pointer, nullptr);
  }
}

// The PRF output must equal expected_prf, computed independently from the credential's secret and
// the input. It therefore repeats for the same credential and input and differs when only the
// input changes.
TEST_F(AuthenticationTest, PrfOutputBelongsToCredentialAndInput) {
  const Bytes secret = software::credential_secret(unb64(Json(credential_id_)));
  const Bytes same_input = filled(32, 0x01);  // the one registration evaluated
  const auto again = authenticate_passkey(authenticator(), test_window(), request_options(allow_list(), same_input));
  const auto other = authenticate_passkey(authenticator(), test_window(), request_options(allow_list(), filled(32, 0x02)));
  ASSERT_TRUE(again.has_value() && other.has_value());
  const Bytes again_prf = unb64((*again)["clientExtensionResults"]["prf"]["results"]["first"]);
  const Bytes other_prf = unb64((*other)["clientExtensionResults"]["prf"]["results"]["first"]);
  EXPECT_EQ(again_prf, expected_prf(secret, same_input));
  EXPECT_EQ(other_prf, expected_prf(secret, filled(32, 0x02)));
  EXPECT_NE(again_prf, other_prf);
}

// Keys are compared in the order the Json object lists them, which is alphabetical. userHandle
// must equal the user.id that creation_options registered.
TEST_F(AuthenticationTest, ResultShapeFollowsTheAssertion) {
  const auto result = authenticate_passkey(authenticator(), test_window(), request_options(allow_list()));
  ASSERT_TRUE(result.has_value()) << result.error();
  std::vector<std::string> keys, response_keys;
  for (const auto& [key, value] : result->items()) keys.push_back(key);
  for (const auto& [key, value] : (*result)["response"].items()) response_keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"authenticatorAttachment", "clientExtensionResults", "id", "rawId",
                                            "response", "type"}));
  EXPECT_EQ(response_keys,
            (std::vector<std::string>{"authenticatorData", "clientDataJSON", "signature", "userHandle"}));
  EXPECT_EQ((*result)["id"], credential_id_);
  EXPECT_EQ((*result)["rawId"], credential_id_);
  EXPECT_EQ((*result)["response"]["userHandle"], "dXNlci0x");
  // The authentication result carries only prf.results, with no enabled flag.
  EXPECT_EQ((*result)["clientExtensionResults"].dump().find("enabled"), std::string::npos);
  // 37 bytes is the 32-byte rpId hash, one flags byte and a four-byte signature counter, with no
  // attested credential or extension data.
  EXPECT_EQ(unb64((*result)["response"]["authenticatorData"]).size(), 37u);
  EXPECT_FALSE(unb64((*result)["response"]["signature"]).empty());
}

// A version 3 assertion reports cross-platform even with the 0x10 transport bit set, so the
// transport is read only from version 4 on. From then on, only masks containing that bit give
// platform. Without a user id, the result has no userHandle key.
TEST_F(AuthenticationTest, AttachmentAndUserHandleFollowVersionAndScript) {
  const struct {
    software::Script script;
    const char* attachment;
    bool user_handle;
  } cases[] = {
      {{.structure_version = 3, .used_transport = 0x10}, "cross-platform", true},
      {{.structure_version = 4, .used_transport = 0x10}, "platform", true},
      {{.structure_version = 4, .used_transport = 0x20}, "cross-platform", true},
      {{.structure_version = 5, .used_transport = 0x11}, "platform", true},
      {{.user_id = false}, "platform", false},
  };
  for (const auto& c : cases) {
    script({.get_assertion = c.script});
    const auto result = authenticate_passkey(authenticator(), test_window(), request_options(allow_list()));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["authenticatorAttachment"], c.attachment);
    EXPECT_EQ((*result)["response"].contains("userHandle"), c.user_handle);
  }
}

// Maps each scripted Windows answer to its text. A failed call or a null result leaves nothing to
// free; otherwise the single assertion is freed exactly once, even when the result is then
// refused. A version 2 assertion has no PRF result. A second PRF output next to a valid first one
// is ignored, and the ceremony succeeds.
TEST_F(AuthenticationTest, WindowsAnswersBecomeTextsAndEveryAssertionIsFreed) {
  const struct {
    software::Script script;
    std::string error;
    unsigned assertions;
  } cases[] = {
      {{.hresult = static_cast<HRESULT>(0x80004005)}, "Windows passkey authentication failed (0x80004005)", 0},
      {{.hresult = static_cast<HRESULT>(0x800704C7)}, "Windows passkey authentication failed (0x800704c7)", 0},
      {{.null_result = true}, "Windows passkey authentication returned no assertion", 0},
      {{.structure_version = 2}, "Windows completed authentication without a PRF result", 1},
      {{.prf = software::PrfAnswer::absent},
       "Windows completed the passkey ceremony without the required PRF output", 1},
      {{.prf = software::PrfAnswer::null_bytes}, "Windows completed the passkey ceremony with an invalid PRF output", 1},
      {{.prf = software::PrfAnswer::empty}, "Windows completed the passkey ceremony with an invalid PRF output", 1},
      {{.prf = software::PrfAnswer::short_16}, "Windows completed the passkey ceremony with an invalid PRF output", 1},
      {{.prf = software::PrfAnswer::with_second}, "", 1},
  };
  for (const auto& c : cases) {
    // Counters are compared as differences because they accumulate across the cases of one test.
    const auto before = software::counters();
    script({.get_assertion = c.script});
    const auto result = authenticate_passkey(authenticator(), test_window(), request_options(allow_list()));
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
    const auto after = software::counters();
    EXPECT_EQ(after.assertions_made - before.assertions_made, c.assertions) << c.error;
    EXPECT_EQ(after.assertions_freed - before.assertions_freed, c.assertions) << c.error;
  }
}

// API version 7 is at least 4 but below 8, so registration is refused while authentication of the
// credential from SetUp still succeeds.
TEST_F(AuthenticationTest, AuthenticationWorksWhereRegistrationIsTooOld) {
  script({.api_version = 7});
  EXPECT_EQ(register_passkey(authenticator(), test_window(), creation_options()).error(),
            "Windows needs WebAuthn API version 8 or newer for passkey PRF registration");
  EXPECT_TRUE(authenticate_passkey(authenticator(), test_window(), request_options(allow_list())).has_value());
}

// The id names a credential the authenticator never issued, so Windows' own failure code comes
// back as text rather than as a validation error.
TEST_F(AuthenticationTest, UnknownCredentialIsAWindowsFailure) {
  const auto result = authenticate_passkey(authenticator(), test_window(), request_options(Json::parse(R"([{"id":"AAAA"}])")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Windows passkey authentication failed (0x80090011)");
}

}  // namespace
}  // namespace tessavondri::passkey::testing
