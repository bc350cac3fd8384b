// Registration against the software authenticator: the step order decides
// which text a page sees, Windows gets every field as intended, and each
// attestation is freed exactly once.
#include "passkey/registration.hpp"

#include <optional>

#include "ceremony_fixture.hpp"
#include "passkey/wide.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::passkey::testing {
namespace {

using namespace webauthn;

// Copies a zero-terminated Windows wide string unit by unit into a std::u16string, so fields can
// be compared with u"" literals. A null pointer yields an empty string, so a missing field fails
// the comparison instead of crashing the test.
std::u16string narrow16(PCWSTR text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char16_t>(*text);
  return out;
}

using RegistrationTest = CeremonyTest;

TEST_F(RegistrationTest, FirstFailingStepNamesTheError) {
  // 65 bytes is one past the 64-byte limit that UserIdOfSixtyFourBytesIsAccepted shows is still
  // allowed.
  const std::string long_user_id = b64(filled(65, 1));
  const struct {
    DWORD api_version;
    std::optional<std::string> patch;  // applied to valid options; none: the empty object
    std::string error;
  } cases[] = {
      {7, std::nullopt, "Windows needs WebAuthn API version 8 or newer for passkey PRF registration"},
      {7, "[]", "Windows needs WebAuthn API version 8 or newer for passkey PRF registration"},
      {0, "[]", "Windows needs WebAuthn API version 8 or newer for passkey PRF registration"},
      {8, std::nullopt, "missing rp.id"},
      {8, R"([{"op":"replace","path":"/rp","value":"tessavondri.com"}])", "missing rp.id"},
      {8, R"([{"op":"replace","path":"/rp/id","value":""}])", "rp.id must be a non-empty string"},
      {8, R"([{"op":"replace","path":"/rp/id","value":"TESSAVONDRI.COM"},{"op":"remove","path":"/challenge"}])",
       "native passkeys are restricted to " + std::string(PASSKEY_RP_ID)},
      {8, R"([{"op":"remove","path":"/challenge"},{"op":"remove","path":"/user"}])", "missing challenge"},
      {8, R"([{"op":"replace","path":"/challenge","value":"AB"},{"op":"remove","path":"/user"}])",
       "challenge must be unpadded base64url"},
      {8, R"([{"op":"remove","path":"/user/id"}])", "missing user.id"},
      {8, R"([{"op":"replace","path":"/user/id","value":"A"}])", "user.id must be unpadded base64url"},
      {8, R"([{"op":"replace","path":"/user/id","value":""}])", "user.id must be a non-empty string"},
      {8, R"([{"op":"replace","path":"/user/id","value":")" + long_user_id + R"("},{"op":"remove","path":"/rp/name"}])",
       "user.id must contain between 1 and 64 bytes"},
      {8, R"([{"op":"remove","path":"/user/name"},{"op":"remove","path":"/user/displayName"}])", "missing user.name"},
      {8, R"([{"op":"remove","path":"/user/displayName"}])", "user.displayName must be a string"},
      {8, R"([{"op":"replace","path":"/user/displayName","value":null}])", "user.displayName must be a string"},
      {8, R"([{"op":"replace","path":"/user/displayName","value":7}])", "user.displayName must be a string"},
      {8, R"([{"op":"remove","path":"/extensions/prf/eval/first"},{"op":"remove","path":"/rp/name"}])",
       "missing extensions.prf.eval.first"},
      {8, R"([{"op":"replace","path":"/extensions/prf/eval/first","value":"AAAA"}])",
       "extensions.prf.eval.first must contain exactly 32 bytes"},
      {8, R"([{"op":"remove","path":"/rp/name"}])", "missing rp.name"},
      {8, R"([{"op":"replace","path":"/rp/name","value":""}])", "rp.name must be a non-empty string"},
      {8, R"([{"op":"remove","path":"/rp/name"},{"op":"replace","path":"/user/id","value":"A"}])",
       "user.id must be unpadded base64url"},
      {8, R"([{"op":"remove","path":"/pubKeyCredParams"}])", "pubKeyCredParams must be an array"},
      {8, R"([{"op":"replace","path":"/pubKeyCredParams","value":[{"type":"password","alg":-7}]},
              {"op":"add","path":"/excludeCredentials","value":[{"id":5}]}])",
       "pubKeyCredParams must include a public-key algorithm"},
      {8, R"([{"op":"add","path":"/excludeCredentials","value":[{"id":5}]}])",
       "excludeCredentials.id must be a base64url string"},
      {8, R"([{"op":"add","path":"/excludeCredentials","value":[{"id":"AA="}]}])",
       "excludeCredentials.id must be unpadded base64url"},
  };
  // Each case starts from a reset software authenticator, so no case sees another's scripting or
  // observers.
  for (const auto& c : cases) {
    software::reset();
    script({.api_version = c.api_version});
    unsigned windows_calls = 0;
    // Counts calls to the make-credential entry point. Zero proves that every error is produced
    // before Windows is asked.
    software::observe_make_credential([&](const software::MakeCredentialCall&) { ++windows_calls; });
    // With no patch, the options are the empty object, which must still fail on the version when
    // it is below 8, and on rp.id otherwise.
    const Json options = c.patch ? patched(creation_options(), c.patch->c_str()) : Json::object();
    const auto result = register_passkey(authenticator(), test_window(), options);
    // The patch text labels each failure message, so a broken case can be found in the output.
    const std::string label = c.patch.value_or("{}");
    ASSERT_FALSE(result.has_value()) << label;
    EXPECT_EQ(result.error(), c.error) << label;
    EXPECT_EQ(windows_calls, 0u) << "Windows was asked despite the error: " << label;
  }
}

// The observer captures the exact structures handed to make-credential and checks every field,
// including the ones that must stay zero or null.
TEST_F(RegistrationTest, WindowsGetsEveryFieldAsIntended) {
  Json options = creation_options(filled(32, 0x42));
  // "AAEC" decodes to 00 01 02 and "_w" to the single byte 0xff. The second entry has no type and
  // is still passed on.
  options["excludeCredentials"] = Json::parse(R"([{"id":"AAEC","type":"public-key"},{"id":"_w"}])");
  bool called = false;
  software::observe_make_credential([&](const software::MakeCredentialCall& call) {
    called = true;
    EXPECT_EQ(call.window, test_window());
    EXPECT_EQ(call.rp->dwVersion, 1u);
    EXPECT_EQ(narrow16(call.rp->pwszId), u"tessavondri.com");
    EXPECT_EQ(narrow16(call.rp->pwszName), u"Tessavondri");
    EXPECT_EQ(call.rp->pwszIcon, nullptr);
    EXPECT_EQ(call.user->dwVersion, 1u);
    // "dXNlci0x" is the base64url user.id from creation_options. Windows gets the decoded bytes,
    // not the text.
    EXPECT_EQ(Bytes(call.user->pbId, call.user->pbId + call.user->cbId), unb64("dXNlci0x"));
    EXPECT_EQ(narrow16(call.user->pwszName), u"ada@example.com");
    EXPECT_EQ(narrow16(call.user->pwszDisplayName), u"Ada");
    EXPECT_EQ(call.user->pwszIcon, nullptr);
    // The two algorithms arrive in the order the options list them, -7 before -257.
    ASSERT_EQ(call.parameters->cCredentialParameters, 2u);
    EXPECT_EQ(call.parameters->pCredentialParameters[0].lAlg, -7);
    EXPECT_EQ(call.parameters->pCredentialParameters[1].lAlg, -257);
    EXPECT_EQ(call.client_data->dwVersion, 1u);
    EXPECT_EQ(narrow16(call.client_data->pwszHashAlgId), u"SHA-256");
    // The client data is exact JSON text: type, challenge, origin, then crossOrigin, with no
    // spaces. The challenge is echoed back as base64url.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.client_data->pbClientDataJSON),
                          call.client_data->cbClientDataJSON),
              R"({"type":"webauthn.create","challenge":"Y3JlYXRlLWNoYWxsZW5nZQ","origin":")" +
                  std::string(PASSKEY_ORIGIN) + R"(","crossOrigin":false})");

    const auto& o = *call.options;
    EXPECT_EQ(o.dwVersion, 8u);
    // 60000 rather than the 120000 fallback, so the timeout comes from the options.
    EXPECT_EQ(o.dwTimeoutMilliseconds, 60000u);
    // Excluded credentials travel in CredentialList, while pExcludeCredentialList stays null.
    ASSERT_EQ(o.CredentialList.cCredentials, 2u);
    const auto& first = o.CredentialList.pCredentials[0];
    EXPECT_EQ(Bytes(first.pbId, first.pbId + first.cbId), (Bytes{0, 1, 2}));
    EXPECT_EQ(o.CredentialList.pCredentials[1].cbId, 1u);
    EXPECT_EQ(o.CredentialList.pCredentials[1].pbId[0], 0xff);
    // No generic extensions are sent; PRF goes through bEnablePrf and pPRFGlobalEval instead.
    EXPECT_EQ(o.Extensions.cExtensions, 0u);
    EXPECT_EQ(o.Extensions.pExtensions, nullptr);
    EXPECT_EQ(o.dwAuthenticatorAttachment, WEBAUTHN_AUTHENTICATOR_ATTACHMENT_PLATFORM);
    EXPECT_EQ(o.bRequireResidentKey, kTrue);
    EXPECT_EQ(o.dwUserVerificationRequirement, WEBAUTHN_USER_VERIFICATION_REQUIREMENT_REQUIRED);
    EXPECT_EQ(o.dwAttestationConveyancePreference, WEBAUTHN_ATTESTATION_CONVEYANCE_PREFERENCE_NONE);
    EXPECT_EQ(o.dwFlags, 0u);
    EXPECT_EQ(o.pCancellationId, nullptr);
    EXPECT_EQ(o.pExcludeCredentialList, nullptr);
    EXPECT_EQ(o.dwEnterpriseAttestation, 0u);
    EXPECT_EQ(o.dwLargeBlobSupport, 0u);
    EXPECT_EQ(o.bPreferResidentKey, kTrue);
    EXPECT_EQ(o.bBrowserInPrivateMode, kFalse);
    EXPECT_EQ(o.bEnablePrf, kTrue);
    EXPECT_EQ(o.pLinkedDevice, nullptr);
    EXPECT_EQ(o.cbJsonExt, 0u);
    EXPECT_EQ(o.pbJsonExt, nullptr);
    // The PRF salt is the 32-byte first value given to creation_options. No second salt is sent.
    ASSERT_NE(o.pPRFGlobalEval, nullptr);
    EXPECT_EQ(Bytes(o.pPRFGlobalEval->pbFirst, o.pPRFGlobalEval->pbFirst + o.pPRFGlobalEval->cbFirst), filled(32, 0x42));
    EXPECT_EQ(o.pPRFGlobalEval->cbSecond, 0u);
    EXPECT_EQ(o.pPRFGlobalEval->pbSecond, nullptr);
    EXPECT_EQ(o.cCredentialHints, 0u);
    EXPECT_EQ(o.ppwszCredentialHints, nullptr);
    EXPECT_EQ(o.bThirdPartyPayment, kFalse);
  });
  ASSERT_TRUE(register_passkey(authenticator(), test_window(), options).has_value());
  EXPECT_TRUE(called);
}

// Each row gives the expected attachment, user verification, attestation, require and prefer
// numbers after one patch, using the mappings tested in request_test. "enterprise" maps to 3 while
// dwEnterpriseAttestation stays 0. A string authenticatorSelection reads as no words at all. A
// top-level userVerification is ignored, giving 0. A residentKey of 7 sets neither flag.
TEST_F(RegistrationTest, SelectionWordsReachWindows) {
  const struct {
    const char* patch;
    DWORD attachment, user_verification, attestation;
    BOOL require_resident_key, prefer_resident_key;
  } cases[] = {
      {R"([{"op":"replace","path":"/authenticatorSelection/residentKey","value":"preferred"}])", 1, 1, 1, 0, 1},
      {R"([{"op":"replace","path":"/authenticatorSelection/residentKey","value":"discouraged"}])", 1, 1, 1, 0, 0},
      {R"([{"op":"replace","path":"/attestation","value":"enterprise"}])", 1, 1, 3, 1, 1},
      {R"([{"op":"replace","path":"/attestation","value":"indirect"}])", 1, 1, 2, 1, 1},
      {R"([{"op":"replace","path":"/authenticatorSelection","value":"platform"},{"op":"remove","path":"/attestation"}])",
       0, 0, 0, 0, 0},
      {R"([{"op":"remove","path":"/authenticatorSelection"},{"op":"add","path":"/userVerification","value":"required"}])",
       0, 0, 1, 0, 0},
      {R"([{"op":"replace","path":"/authenticatorSelection","value":{"authenticatorAttachment":"cross-platform",
            "userVerification":"discouraged","residentKey":7}}])", 2, 3, 1, 0, 0},
  };
  for (const auto& c : cases) {
    bool called = false;
    software::observe_make_credential([&](const software::MakeCredentialCall& call) {
      called = true;
      EXPECT_EQ(call.options->dwAuthenticatorAttachment, c.attachment) << c.patch;
      EXPECT_EQ(call.options->dwUserVerificationRequirement, c.user_verification) << c.patch;
      EXPECT_EQ(call.options->dwAttestationConveyancePreference, c.attestation) << c.patch;
      EXPECT_EQ(call.options->dwEnterpriseAttestation, 0u) << c.patch;
      EXPECT_EQ(call.options->bRequireResidentKey, c.require_resident_key) << c.patch;
      EXPECT_EQ(call.options->bPreferResidentKey, c.prefer_resident_key) << c.patch;
    });
    // Every case must still register; these words never make the request fail.
    const auto result = register_passkey(authenticator(), test_window(), patched(creation_options(), c.patch));
    ASSERT_TRUE(result.has_value()) << c.patch << ": " << result.error();
    EXPECT_TRUE(called) << c.patch;
  }
}

// An empty displayName is replaced by user.name. A missing or non-string displayName is an error
// instead, as FirstFailingStepNamesTheError shows.
TEST_F(RegistrationTest, EmptyDisplayNameBecomesTheUserName) {
  Json options = creation_options();
  options["user"]["displayName"] = "";
  std::u16string display_name;
  software::observe_make_credential(
      [&](const software::MakeCredentialCall& call) { display_name = narrow16(call.user->pwszDisplayName); });
  ASSERT_TRUE(register_passkey(authenticator(), test_window(), options).has_value());
  EXPECT_EQ(display_name, u"ada@example.com");
}

// 64 bytes is the largest accepted user.id, and all 64 reach Windows.
TEST_F(RegistrationTest, UserIdOfSixtyFourBytesIsAccepted) {
  Json options = creation_options();
  options["user"]["id"] = b64(filled(64, 0xab));
  DWORD user_id_size = 0;
  software::observe_make_credential([&](const software::MakeCredentialCall& call) { user_id_size = call.user->cbId; });
  ASSERT_TRUE(register_passkey(authenticator(), test_window(), options).has_value());
  EXPECT_EQ(user_id_size, 64u);
}

// Checks the shape of the returned credential JSON, then its contents. The PRF output must equal
// expected_prf of the software credential's secret and the salt.
TEST_F(RegistrationTest, ResultCarriesTheCredentialAndItsPrfOutput) {
  const Bytes prf = filled(32, 0x33);
  const auto result = register_passkey(authenticator(), test_window(), creation_options(prf));
  ASSERT_TRUE(result.has_value()) << result.error();
  const Json& r = *result;
  // The first 60 characters of the dump pin the leading keys of the serialised text a page
  // receives.
  EXPECT_EQ(r.dump().substr(0, 60), R"({"authenticatorAttachment":"platform","clientExtensionResult)");
  std::vector<std::string> keys, response_keys;
  for (const auto& [key, value] : r.items()) keys.push_back(key);
  for (const auto& [key, value] : r["response"].items()) response_keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"authenticatorAttachment", "clientExtensionResults", "id", "rawId",
                                            "response", "type"}));
  EXPECT_EQ(response_keys, (std::vector<std::string>{"attestationObject", "clientDataJSON", "transports"}));
  EXPECT_EQ(r["type"], "public-key");
  EXPECT_EQ(r["id"], r["rawId"]);
  EXPECT_EQ(r["clientExtensionResults"]["prf"]["enabled"], true);
  EXPECT_EQ(r["response"]["transports"], Json::parse(R"(["internal"])"));

  // The id is decoded to look up the software authenticator's secret for that credential.
  const Bytes credential_id = unb64(r["id"]);
  EXPECT_EQ(unb64(r["clientExtensionResults"]["prf"]["results"]["first"]),
            expected_prf(software::credential_secret(credential_id), prf));
  EXPECT_EQ(text_of(unb64(r["response"]["clientDataJSON"])),
            R"({"type":"webauthn.create","challenge":"Y3JlYXRlLWNoYWxsZW5nZQ","origin":")" +
                std::string(PASSKEY_ORIGIN) + R"(","crossOrigin":false})");
  // The attestation object is CBOR. With the default conveyance it has fmt "none" and binary
  // authData.
  const Json attestation = Json::from_cbor(unb64(r["response"]["attestationObject"]));
  EXPECT_EQ(attestation["fmt"], "none");
  EXPECT_TRUE(attestation["authData"].is_binary());
}

// Windows may report PRF as not enabled while handing out its output; only
// the output counts.
TEST_F(RegistrationTest, PrfOutputDecidesWhateverWindowsFlagSays) {
  // The salt for this run; the PRF output must still match it despite the false flag.
  const Bytes prf = filled(32, 0x5a);
  script({.make_credential = {.prf_enabled_flag = false}});
  // The registration's own call, made once more to see what Windows reports.
  std::optional<BOOL> reported_flag;
  bool reported_output = false;
  // The observer runs inside the registration's own call. It repeats that call with the same
  // arguments to read what Windows returns, then frees its own attestation.
  software::observe_make_credential([&](const software::MakeCredentialCall& call) {
    // Clearing the observer first keeps the nested call from firing it again and recursing.
    software::observe_make_credential(nullptr);
    WEBAUTHN_CREDENTIAL_ATTESTATION* attestation = nullptr;
    if (authenticator().WebAuthNAuthenticatorMakeCredential(call.window, call.rp, call.user, call.parameters,
                                                  call.client_data, call.options, &attestation) < 0 ||
        attestation == nullptr)
      return;
    reported_flag = attestation->bPrfEnabled;
    reported_output = attestation->pHmacSecret != nullptr;
    authenticator().WebAuthNFreeCredentialAttestation(attestation);
  });

  const auto result = register_passkey(authenticator(), test_window(), creation_options(prf));
  ASSERT_TRUE(result.has_value()) << result.error();
  // Windows said PRF is not enabled, yet an output was handed over, and the result still reports
  // enabled with the correct output.
  EXPECT_EQ(reported_flag, std::optional<BOOL>(kFalse));
  EXPECT_TRUE(reported_output);
  EXPECT_EQ((*result)["clientExtensionResults"]["prf"]["enabled"], true);
  EXPECT_EQ(unb64((*result)["clientExtensionResults"]["prf"]["results"]["first"]),
            expected_prf(software::credential_secret(unb64((*result)["id"])), prf));
}

// Each mask is a transport bitmask from Windows. 0x28 combines an unnamed bit with hybrid and
// gives only "hybrid". 0x13 gives usb, nfc and internal. Attachment is "platform" only in the rows
// that include the 0x10 internal bit; an empty mask gives "cross-platform".
TEST_F(RegistrationTest, UsedTransportDecidesTransportsAndAttachment) {
  const struct {
    DWORD mask;
    const char* transports;
    const char* attachment;
  } cases[] = {
      {0x01, R"(["usb"])", "cross-platform"},
      {0x10, R"(["internal"])", "platform"},
      {0x00, R"([])", "cross-platform"},
      {0x28, R"(["hybrid"])", "cross-platform"},
      {0x13, R"(["usb","nfc","internal"])", "platform"},
  };
  for (const auto& c : cases) {
    script({.make_credential = {.used_transport = c.mask}});
    const auto result = register_passkey(authenticator(), test_window(), creation_options());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["response"]["transports"], Json::parse(c.transports)) << c.mask;
    EXPECT_EQ((*result)["authenticatorAttachment"], c.attachment) << c.mask;
  }
}

// Each scripted Windows outcome maps to one error text, or to success. Every attestation that is
// made must be freed exactly once, and nothing unknown may be freed.
TEST_F(RegistrationTest, WindowsAnswersBecomeTextsAndEveryAttestationIsFreed) {
  const struct {
    software::Script script;
    std::string error;  // empty: success
    unsigned attestations;
  } cases[] = {
      {{.hresult = static_cast<HRESULT>(0x80004005)}, "Windows passkey registration failed (0x80004005)", 0},
      {{.hresult = static_cast<HRESULT>(0x800704C7)}, "Windows passkey registration failed (0x800704c7)", 0},
      {{.null_result = true}, "Windows passkey registration returned no credential", 0},
      {{.structure_version = 6}, "Windows completed registration without a PRF result", 1},
      {{.structure_version = 1}, "Windows completed registration without a PRF result", 1},
      {{.prf = software::PrfAnswer::absent},
       "Windows completed the passkey ceremony without the required PRF output", 1},
      {{.prf = software::PrfAnswer::null_bytes}, "Windows completed the passkey ceremony with an invalid PRF output", 1},
      {{.prf = software::PrfAnswer::empty}, "Windows completed the passkey ceremony with an invalid PRF output", 1},
      {{.prf = software::PrfAnswer::short_16}, "Windows completed the passkey ceremony with an invalid PRF output", 1},
      {{.prf = software::PrfAnswer::with_second}, "", 1},
      {{.structure_version = 9}, "", 1},
  };
  for (const auto& c : cases) {
    software::reset();
    script({.make_credential = c.script});
    const auto result = register_passkey(authenticator(), test_window(), creation_options());
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value()) << c.error;
      EXPECT_EQ(result.error(), c.error);
    }
    // The counters cover this case only because of the reset above.
    const auto counts = software::counters();
    EXPECT_EQ(counts.attestations_made, c.attestations) << c.error;
    EXPECT_EQ(counts.attestations_freed, c.attestations) << c.error;
    EXPECT_EQ(counts.unknown_frees, 0u) << c.error;
  }
}

// Registers once, then registers again with the first credential's id in excludeCredentials. The
// software authenticator refuses, and its HRESULT reaches the error text unchanged.
TEST_F(RegistrationTest, ExcludedCredentialIsRefusedByWindows) {
  const auto first = register_passkey(authenticator(), test_window(), creation_options());
  ASSERT_TRUE(first.has_value());
  Json options = creation_options();
  options["excludeCredentials"] = Json::array({{{"id", (*first)["id"]}, {"type", "public-key"}}});
  const auto second = register_passkey(authenticator(), test_window(), options);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Windows passkey registration failed (0x8009000f)");
}

// With "direct", the attestation object carries fmt "packed", alg -7 and a binary signature.
TEST_F(RegistrationTest, DirectAttestationIsPackedSelfAttestation) {
  Json options = creation_options();
  options["attestation"] = "direct";
  const auto result = register_passkey(authenticator(), test_window(), options);
  ASSERT_TRUE(result.has_value());
  const Json attestation = Json::from_cbor(unb64((*result)["response"]["attestationObject"]));
  EXPECT_EQ(attestation["fmt"], "packed");
  EXPECT_EQ(attestation["attStmt"]["alg"], -7);
  EXPECT_TRUE(attestation["attStmt"]["sig"].is_binary());
}

}  // namespace
}  // namespace tessavondri::passkey::testing
