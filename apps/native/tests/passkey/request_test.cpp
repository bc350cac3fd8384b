// Reading the options: field texts, number kinds, credential lists, option
// words, the timeout rule, UTF-16 and the transport table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>

#include "passkey/credentials.hpp"
#include "passkey/option_words.hpp"
#include "passkey/request.hpp"
#include "passkey/settings.hpp"
#include "passkey/transports.hpp"
#include "passkey/wide.hpp"

namespace tessavondri::passkey {
namespace {

using webauthn::DWORD;
using webauthn::WCHAR;

// required_string follows the path from the root. A missing key at any level gives "missing" plus
// the dotted path. This includes an intermediate value that is not an object, an array or string
// root, and a null eval. A present value that is not a non-empty string gives "must be a non-empty
// string". Keys match case-sensitively, so "RPID" and "rpid" do not count as rpId.
TEST(RequiredString, ReportsTheWholePathForEveryKindOfMiss) {
  const struct {
    const char* options;
    std::initializer_list<std::string_view> path;
    std::string error;  // empty: the value "ok" is expected
  } cases[] = {
      {R"({})", {"rp", "id"}, "missing rp.id"},
      {R"({"rp":"tessavondri.com"})", {"rp", "id"}, "missing rp.id"},
      {R"({"rp":[{"id":"x"}]})", {"rp", "id"}, "missing rp.id"},
      {R"([])", {"rpId"}, "missing rpId"},
      {R"("rpId")", {"rpId"}, "missing rpId"},
      {R"({"extensions":{"prf":{"eval":null}}})", {"extensions", "prf", "eval", "first"},
       "missing extensions.prf.eval.first"},
      {R"({"rp":{"id":""}})", {"rp", "id"}, "rp.id must be a non-empty string"},
      {R"({"rp":{"id":null}})", {"rp", "id"}, "rp.id must be a non-empty string"},
      {R"({"rp":{"id":7}})", {"rp", "id"}, "rp.id must be a non-empty string"},
      {R"({"challenge":["AA"]})", {"challenge"}, "challenge must be a non-empty string"},
      {R"({"RPID":"ok","rpid":"ok"})", {"rpId"}, "missing rpId"},
      {R"({"rp":{"id":"ok"}})", {"rp", "id"}, ""},
  };
  for (const auto& c : cases) {
    const Json options = Json::parse(c.options);
    const auto result = required_string(options, c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.options;
      EXPECT_EQ(*result, "ok");
    } else {
      ASSERT_FALSE(result.has_value()) << c.options;
      EXPECT_EQ(result.error(), c.error) << c.options;
    }
  }
}

// The result views the string stored in the options rather than copying it, so the options must
// outlive the returned view.
TEST(RequiredString, BorrowsTheTextFromTheOptions) {
  const Json options = Json::parse(R"({"challenge":"AAAA"})");
  const auto result = required_string(options, {"challenge"});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->data(), options["challenge"].get_ref<const std::string&>().data());
}

// optional_string gives a value only for a string member of an object. An empty string still
// counts as a value. A number, null, missing key, array or null pointer gives nullopt.
TEST(OptionalString, GivesNothingUnlessAStringIsThere) {
  const Json object = Json::parse(R"({"word":"preferred","empty":"","number":1,"null":null})");
  const Json array = Json::parse(R"(["word"])");
  EXPECT_EQ(optional_string(&object, "word"), std::optional<std::string_view>("preferred"));
  EXPECT_EQ(optional_string(&object, "empty"), std::optional<std::string_view>(""));
  EXPECT_EQ(optional_string(&object, "number"), std::nullopt);
  EXPECT_EQ(optional_string(&object, "null"), std::nullopt);
  EXPECT_EQ(optional_string(&object, "missing"), std::nullopt);
  EXPECT_EQ(optional_string(&array, "word"), std::nullopt);
  EXPECT_EQ(optional_string(nullptr, "word"), std::nullopt);
}

// Decoding accepts only unpadded, canonical base64url. "AB" leaves non-zero unused bits, "A" is
// too short, and "=", "+", "/" and spaces are refused. The empty text decodes to no bytes. The
// error names whichever field was given.
TEST(DecodeBase64urlField, NamesTheFieldInItsText) {
  EXPECT_EQ(decode_base64url_field("AA", "challenge").value(), Bytes{0x00});
  EXPECT_EQ(decode_base64url_field("", "challenge").value(), Bytes{});
  for (const char* text : {"AB", "AA==", "A", "+w", "/w", "AA AA"}) {
    EXPECT_EQ(decode_base64url_field(text, "challenge").error(), "challenge must be unpadded base64url") << text;
  }
  EXPECT_EQ(decode_base64url_field("A", "user.id").error(), "user.id must be unpadded base64url");
}

// The rp id must equal the configured PASSKEY_RP_ID byte for byte. Upper case, a trailing dot, a
// subdomain, a suffix and the empty string are all refused with the same text.
TEST(CheckRpId, AcceptsOnlyTheExactSetting) {
  EXPECT_TRUE(check_rp_id(PASSKEY_RP_ID).has_value());
  const std::string expected = "native passkeys are restricted to " + std::string(PASSKEY_RP_ID);
  std::string upper(PASSKEY_RP_ID);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& other : {upper, std::string(PASSKEY_RP_ID) + ".", "app." + std::string(PASSKEY_RP_ID),
                                   std::string(PASSKEY_RP_ID).substr(1), std::string()}) {
    const auto result = check_rp_id(other);
    ASSERT_FALSE(result.has_value()) << other;
    EXPECT_EQ(result.error(), expected);
  }
}

// Only objects whose type is exactly "public-key" are kept, in order and with duplicates.
// Non-objects, a missing type and "Public-Key" are skipped. The full signed 32-bit range,
// including 0, is accepted.
TEST(CredentialParameters, KeepsOrderAndDuplicatesOfPublicKeyEntriesOnly) {
  const struct {
    const char* params;
    std::vector<webauthn::LONG> algs;
  } cases[] = {
      {R"([{"type":"public-key","alg":-7},{"type":"public-key","alg":-257}])", {-7, -257}},
      {R"([{"type":"public-key","alg":-7},{"type":"public-key","alg":-7}])", {-7, -7}},
      {R"([1,"public-key",null,{"alg":-7},{"type":"Public-Key","alg":-7},{"type":"public-key","alg":-8}])", {-8}},
      {R"([{"type":"public-key","alg":2147483647},{"type":"public-key","alg":-2147483648}])",
       {2147483647, -2147483647 - 1}},
      {R"([{"type":"public-key","alg":0}])", {0}},
  };
  for (const auto& c : cases) {
    const Json options{{"pubKeyCredParams", Json::parse(c.params)}};
    const auto result = parse_credential_parameters(options);
    ASSERT_TRUE(result.has_value()) << c.params << ": " << result.error();
    std::vector<webauthn::LONG> algs;
    for (const auto& p : *result) {
      EXPECT_EQ(p.dwVersion, 1u);
      EXPECT_EQ(std::basic_string_view<WCHAR>(p.pwszCredentialType), to_wide("public-key"));
      algs.push_back(p.lAlg);
    }
    EXPECT_EQ(algs, c.algs) << c.params;
  }
}

// A non-array list gives the array error, and a list with no public-key entry gives the include
// error. For a public-key entry, alg must be a JSON integer within 32 bits. -7.0 and -7e0 parse as
// floating point and are refused, as are strings, null and a missing alg. A bad entry fails the
// whole list even when a valid one follows.
TEST(CredentialParameters, RefusesUnusableAlgorithmsAndMissingLists) {
  const struct {
    const char* options;
    const char* error;
  } cases[] = {
      {R"({})", "pubKeyCredParams must be an array"},
      {R"({"pubKeyCredParams":{"type":"public-key","alg":-7}})", "pubKeyCredParams must be an array"},
      {R"({"pubKeyCredParams":null})", "pubKeyCredParams must be an array"},
      {R"({"pubKeyCredParams":[]})", "pubKeyCredParams must include a public-key algorithm"},
      {R"({"pubKeyCredParams":[{"type":"password","alg":-7}]})", "pubKeyCredParams must include a public-key algorithm"},
      {R"({"pubKeyCredParams":[{"type":"password"},{"type":"public-key","alg":-7.0}]})",
       "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":2147483648}]})", "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":-2147483649}]})", "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":18446744073709551616}]})",
       "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":"-7"}]})", "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":-7e0}]})", "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key"}]})", "pubKeyCredParams.alg must be a 32-bit integer"},
      {R"({"pubKeyCredParams":[{"type":"public-key","alg":null},{"type":"public-key","alg":-7}]})",
       "pubKeyCredParams.alg must be a 32-bit integer"},
  };
  for (const auto& c : cases) {
    const auto result = parse_credential_parameters(Json::parse(c.options));
    ASSERT_FALSE(result.has_value()) << c.options;
    EXPECT_EQ(result.error(), c.error) << c.options;
  }
}

// An absent list, or any value other than an array, yields no ids, a zero count and a null pointer
// rather than an error.
TEST(CredentialList, AbsentOrOtherKindsGiveAnEmptyList) {
  for (const char* options : {R"({})", R"({"allowCredentials":null})", R"({"allowCredentials":{"id":"AA"}})",
                              R"({"allowCredentials":"AA"})", R"({"allowCredentials":[]})"}) {
    auto result = parse_credential_list(Json::parse(options), "allowCredentials");
    ASSERT_TRUE(result.has_value()) << options;
    EXPECT_TRUE(result->ids.empty());
    const auto credentials = result->as_credentials();
    EXPECT_EQ(credentials.cCredentials, 0u);
    EXPECT_EQ(credentials.pCredentials, nullptr);
  }
}

// Ids are decoded in order, while type and transports are ignored and an empty id is kept. After
// the move, each non-empty pbId must still point into the list's own id vector. Pointer equality
// is not checked for the empty id, whose data pointer is not meaningful.
TEST(CredentialList, DecodesEveryIdAndPointsAtTheOwnedBytes) {
  const Json options = Json::parse(
      R"({"excludeCredentials":[{"id":"AAEC","type":"ignored","transports":5},{"id":""},{"id":"_w"}]})");
  auto parsed = parse_credential_list(options, "excludeCredentials");
  ASSERT_TRUE(parsed.has_value());
  // Moving the list must leave the Windows pointers valid.
  ParsedCredentialList list = std::move(*parsed);
  const std::vector<Bytes> expected{{0x00, 0x01, 0x02}, {}, {0xff}};
  ASSERT_EQ(list.ids, expected);
  const auto credentials = list.as_credentials();
  ASSERT_EQ(credentials.cCredentials, 3u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& credential = credentials.pCredentials[i];
    EXPECT_EQ(credential.dwVersion, 1u);
    EXPECT_EQ(credential.cbId, expected[i].size());
    EXPECT_EQ(Bytes(credential.pbId, credential.pbId + credential.cbId), expected[i]);
    if (!expected[i].empty()) {
      EXPECT_EQ(credential.pbId, list.ids[i].data());
    }
    EXPECT_EQ(std::basic_string_view<WCHAR>(credential.pwszCredentialType), to_wide("public-key"));
  }
}

// Errors carry the list's own key. An entry that is not an object, or an id that is not a string,
// gives "must be a base64url string"; bad base64url gives "must be unpadded base64url".
TEST(CredentialList, NamesTheListInItsErrors) {
  const struct {
    const char* key;
    const char* list;
    const char* error;
  } cases[] = {
      {"allowCredentials", R"([{"id":5}])", "allowCredentials.id must be a base64url string"},
      {"allowCredentials", R"([{"type":"public-key"}])", "allowCredentials.id must be a base64url string"},
      {"allowCredentials", R"(["AA"])", "allowCredentials.id must be a base64url string"},
      {"allowCredentials", R"([{"id":"AA"},{"id":"A"}])", "allowCredentials.id must be unpadded base64url"},
      {"excludeCredentials", R"([{"id":"AA=="}])", "excludeCredentials.id must be unpadded base64url"},
      {"excludeCredentials", R"([{"id":null}])", "excludeCredentials.id must be a base64url string"},
  };
  for (const auto& c : cases) {
    const Json options{{c.key, Json::parse(c.list)}};
    const auto result = parse_credential_list(options, c.key);
    ASSERT_FALSE(result.has_value()) << c.list;
    EXPECT_EQ(result.error(), c.error) << c.list;
  }
}

// Words match whole and case-sensitively. Anything else, including a trailing space or an absent
// word, maps to 0. "direct" and "enterprise" both map to 3.
TEST(OptionWords, MapWholeWordsAndEverythingElseToAny) {
  using W = std::optional<std::string_view>;
  const struct {
    DWORD (*map)(W);
    W word;
    DWORD value;
  } cases[] = {
      {map_authenticator_attachment, "platform", 1},
      {map_authenticator_attachment, "cross-platform", 2},
      {map_authenticator_attachment, "Platform", 0},
      {map_authenticator_attachment, "platform ", 0},
      {map_authenticator_attachment, std::nullopt, 0},
      {map_attestation, "none", 1},
      {map_attestation, "indirect", 2},
      {map_attestation, "direct", 3},
      {map_attestation, "enterprise", 3},
      {map_attestation, "Direct", 0},
      {map_attestation, "", 0},
      {map_user_verification, "required", 1},
      {map_user_verification, "preferred", 2},
      {map_user_verification, "discouraged", 3},
      {map_user_verification, "require", 0},
      {map_user_verification, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.map(c.word), c.value) << (c.word ? std::string(*c.word) : "(absent)");
  }
}

// "required" sets both flags, "preferred" sets only prefer, and every other word, or none, sets
// neither.
TEST(OptionWords, ResidentKeyFlags) {
  const struct {
    std::optional<std::string_view> word;
    webauthn::BOOL require, prefer;
  } cases[] = {
      {"required", 1, 1}, {"preferred", 0, 1}, {"discouraged", 0, 0}, {"Required", 0, 0}, {std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    const auto flags = resident_key_flags(c.word);
    EXPECT_EQ(flags.require, c.require);
    EXPECT_EQ(flags.prefer, c.prefer);
  }
}

// Positive numbers are truncated toward zero, so 60000.9 gives 60000 and 0.5 gives 0, which is
// kept rather than replaced. Zero, negatives including -0.0, non-numbers and non-finite values
// give 120000. Values above the DWORD range clamp to 4294967295. Only a top-level timeout on an
// object counts.
TEST(Timeout, TruncatesClampsAndFallsBack) {
  const struct {
    Json timeout;
    DWORD millis;
  } cases[] = {
      {60000, 60000},
      {60000.9, 60000},
      {0.5, 0},
      {1, 1},
      {0, 120000},
      {-0.0, 120000},
      {-1, 120000},
      {-0.5, 120000},
      {"60000", 120000},
      {nullptr, 120000},
      {true, 120000},
      {1e12, 4294967295u},
      {4294967295u, 4294967295u},
      {4294967294.7, 4294967294u},
      {std::numeric_limits<std::uint64_t>::max(), 4294967295u},
      {std::numeric_limits<double>::infinity(), 120000},
      {std::numeric_limits<double>::quiet_NaN(), 120000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeout_millis(Json{{"timeout", c.timeout}}), c.millis) << c.timeout.dump();
  }
  EXPECT_EQ(timeout_millis(Json::object()), 120000u);
  EXPECT_EQ(timeout_millis(Json::parse(R"({"authenticatorSelection":{"timeout":5}})")), 120000u);
  EXPECT_EQ(timeout_millis(Json::parse(R"([60000])")), 120000u);
}

// UTF-8 becomes UTF-16 with no normalisation. A four-byte sequence becomes a surrogate pair, and e
// plus a combining accent stays two units. The buffer always holds a zero just past size().
TEST(ToWide, ConvertsUnitForUnitWithATerminatingZero) {
  const struct {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"tessavondri.com", u"tessavondri.com"},
      {"", u""},
      {"Ada Lovelace ", u"Ada Lovelace "},
      {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
      {"\xe2\x82\xac", u"\u20ac"},
      {"\xf0\x9f\x98\x80", u"\xd83d\xde00"},
      {"e\xcc\x81", u"e\u0301"},  // not normalised
  };
  for (const auto& c : cases) {
    const WideString wide = to_wide(c.utf8);
    EXPECT_EQ(std::u16string(wide.begin(), wide.end()), c.utf16) << c.utf8;
    EXPECT_EQ(wide.c_str()[wide.size()], 0);
  }
}

// Overlong, truncated, surrogate, out-of-range and stray continuation bytes come out only as
// U+FFFD units and never as empty text. Valid neighbours such as a and b survive around the
// replacement.
TEST(ToWide, NeverPassesOnBrokenSequences) {
  for (const char* broken : {"\xff", "\xc0\x80", "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"}) {
    const WideString wide = to_wide(broken);
    ASSERT_FALSE(wide.empty());
    for (WCHAR unit : wide) EXPECT_EQ(unit, 0xfffd) << "input of " << std::strlen(broken) << " bytes";
  }
  const WideString mixed = to_wide("a\xff" "b");
  EXPECT_EQ(std::u16string(mixed.begin(), mixed.end()), u"a\ufffdb");
}

// Names come in table order: 0x01 usb, 0x02 nfc, 0x04 ble, 0x10 internal, 0x20 hybrid. The 0x08
// bit and the other unlisted bits have no name, so 0xffffffff yields exactly five names.
TEST(TransportNames, FollowTheTableOrder) {
  using Names = std::vector<std::string_view>;
  const struct {
    DWORD mask;
    Names names;
  } cases[] = {
      {0x11, {"usb", "internal"}},
      {0x08, {}},
      {0x00, {}},
      {0x20, {"hybrid"}},
      {0x06, {"nfc", "ble"}},
      {0xffffffff, {"usb", "nfc", "ble", "internal", "hybrid"}},
  };
  for (const auto& c : cases) EXPECT_EQ(transport_names(c.mask), c.names) << c.mask;
}

}  // namespace
}  // namespace tessavondri::passkey
