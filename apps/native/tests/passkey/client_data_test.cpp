// The client data record, the PRF input and output checks, and the fields
// both results share.
#include <gtest/gtest.h>

#include "passkey/capabilities.hpp"
#include "passkey/client_data.hpp"
#include "passkey/prf.hpp"
#include "passkey/response.hpp"
#include "passkey/settings.hpp"
#include "passkey/wide.hpp"
#include "system/base64url.hpp"

namespace tessavondri::passkey {
namespace {

using webauthn::WEBAUTHN_HMAC_SECRET_SALT;

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The record is written without whitespace, in the order type, challenge, origin, crossOrigin.
TEST(ClientData, IsCompactInItsFixedOrder) {
  const auto record = build_client_data_json("webauthn.get", "AAAA");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(text_of(*record), R"({"type":"webauthn.get","challenge":"AAAA","origin":")" + std::string(PASSKEY_ORIGIN) +
                                  R"(","crossOrigin":false})");
}

// The dashes and underscores check that the challenge is copied verbatim rather than escaped or
// re-encoded.
TEST(ClientData, CopiesTheChallengeCharacterForCharacter) {
  const std::string challenge = "-_0123456789abcdefABCDEF-_xyzXYZ";
  const auto record = build_client_data_json("webauthn.create", challenge);
  ASSERT_TRUE(record.has_value());
  const Json parsed = Json::parse(text_of(*record));
  EXPECT_EQ(parsed["challenge"], challenge);
  EXPECT_EQ(parsed["type"], "webauthn.create");
  // Exactly four fields, with nothing added.
  EXPECT_EQ(parsed.size(), 4u);
}

TEST(ClientData, TextThatCannotBeWrittenIsAnError) {
  // These bytes are not valid UTF-8, so writing the record fails with a text instead of producing
  // invalid JSON.
  const auto record = build_client_data_json("webauthn.get", "\xff\xfe");
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error(), "could not encode WebAuthn client data");
}

TEST(ClientData, WrapperPointsAtTheRecord) {
  Bytes record = build_client_data_json("webauthn.get", "AA").value();
  // The wrapper points into record's own buffer, so record must outlive any use of the wrapper.
  const auto wrapper = client_data_for(record);
  EXPECT_EQ(wrapper.dwVersion, 1u);
  EXPECT_EQ(wrapper.cbClientDataJSON, record.size());
  EXPECT_EQ(wrapper.pbClientDataJSON, record.data());
  EXPECT_EQ(std::basic_string_view<webauthn::WCHAR>(wrapper.pwszHashAlgId), to_wide("SHA-256"));
}

TEST(PrfInput, MustBeThirtyTwoBytes) {
  const auto with_input = [](const std::string& first) {
    return Json{{"extensions", {{"prf", {{"eval", {{"first", first}}}}}}}};
  };
  // 32 zero bytes encode to 43 characters.
  const std::string exact = sys::base64url_encode(Bytes(32, 0));
  EXPECT_EQ(read_prf_input(with_input(exact)).value(), Bytes(32, 0));
  const struct {
    Json options;
    const char* error;
  } cases[] = {
      {with_input(sys::base64url_encode(Bytes(31, 0))), "extensions.prf.eval.first must contain exactly 32 bytes"},
      {with_input(sys::base64url_encode(Bytes(33, 0))), "extensions.prf.eval.first must contain exactly 32 bytes"},
      {with_input(exact.substr(0, 42) + "B"), "extensions.prf.eval.first must be unpadded base64url"},
      {with_input(exact + "="), "extensions.prf.eval.first must be unpadded base64url"},
      {with_input(""), "extensions.prf.eval.first must be a non-empty string"},
      {Json::parse(R"({"extensions":{"prf":{"eval":{"second":"AA"}}}})"), "missing extensions.prf.eval.first"},
      {Json::object(), "missing extensions.prf.eval.first"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_prf_input(c.options).error(), c.error) << c.options.dump();
}

// pbFirst points at the caller's vector, not a copy, so the input must stay alive while Windows
// reads the salt.
TEST(PrfInput, SaltCarriesOnlyTheFirstInput) {
  Bytes input(32, 7);
  const WEBAUTHN_HMAC_SECRET_SALT salt = prf_salt(input);
  EXPECT_EQ(salt.cbFirst, 32u);
  EXPECT_EQ(salt.pbFirst, input.data());
  EXPECT_EQ(salt.cbSecond, 0u);
  EXPECT_EQ(salt.pbSecond, nullptr);
}

TEST(PrfOutput, AcceptsExactlyThirtyTwoBytes) {
  Bytes first(32), second(32, 9), sixteen(16, 1), longer(33, 1);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i);
  const std::string missing = "Windows completed the passkey ceremony without the required PRF output";
  const std::string invalid = "Windows completed the passkey ceremony with an invalid PRF output";
  // No output at all counts as missing; each malformed entry below counts as invalid instead,
  // including one with only a second output.
  EXPECT_EQ(check_prf_output(nullptr).error(), missing);
  const WEBAUTHN_HMAC_SECRET_SALT bad[] = {
      {32, nullptr, 0, nullptr},
      {0, first.data(), 0, nullptr},
      {16, sixteen.data(), 0, nullptr},
      {33, longer.data(), 0, nullptr},
      {0, nullptr, 32, second.data()},
  };
  for (const auto& output : bad) EXPECT_EQ(check_prf_output(&output).error(), invalid) << output.cbFirst;

  const WEBAUTHN_HMAC_SECRET_SALT with_second{32, first.data(), 32, second.data()};
  const auto copy = check_prf_output(&with_second);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, first);
  // Changing the source after the check shows the returned bytes are a separate copy.
  first[0] = 0xee;  // the copy is owned, not a view of Windows' buffer
  EXPECT_EQ((*copy)[0], 0);
}

TEST(CopyWebauthnBytes, NullOrZeroGivesEmpty) {
  const std::uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(copy_webauthn_bytes(3, data), (Bytes{1, 2, 3}));
  EXPECT_TRUE(copy_webauthn_bytes(0, data).empty());
  // A null pointer yields empty even with a nonzero size.
  EXPECT_TRUE(copy_webauthn_bytes(5, nullptr).empty());
}

TEST(CommonResponse, HresultTextIsEightLowerCaseDigits) {
  EXPECT_EQ(hresult_text(static_cast<webauthn::HRESULT>(0x80004005)), "0x80004005");
  EXPECT_EQ(hresult_text(static_cast<webauthn::HRESULT>(0x800704C7)), "0x800704c7");
  EXPECT_EQ(hresult_text(static_cast<webauthn::HRESULT>(0x8009000F)), "0x8009000f");
  EXPECT_EQ(hresult_text(0), "0x00000000");
}

// Only masks containing the 0x10 bit give platform; every other mask, including zero, gives
// cross-platform.
TEST(CommonResponse, AttachmentFollowsTheInternalTransport) {
  const struct {
    webauthn::DWORD mask;
    const char* attachment;
  } cases[] = {{0, "cross-platform"}, {0x01, "cross-platform"}, {0x20, "cross-platform"},
               {0x08, "cross-platform"}, {0x10, "platform"},      {0x11, "platform"}};
  for (const auto& c : cases) EXPECT_EQ(authenticator_attachment(c.mask), c.attachment) << c.mask;
}

TEST(CommonResponse, SharedFieldsInSortedOrder) {
  const Bytes id{0xfb, 0xff};
  const Bytes client_data{'{', '}'};
  const Bytes prf(32, 0xff);
  // Worked example: id bytes fb ff encode to "-_8", and "{}" to "e30".
  const Json response = common_response(id, client_data, prf, 0x10);
  EXPECT_EQ(response.dump(),
            R"({"authenticatorAttachment":"platform","clientExtensionResults":{"prf":{"results":{"first":")" +
                sys::base64url_encode(prf) + R"("}}},"id":"-_8","rawId":"-_8","response":{"clientDataJSON":"e30"},)"
                R"("type":"public-key"})");
  // 32 bytes take 43 unpadded base64url characters, since 32 × 4 / 3 rounds up to 43.
  EXPECT_EQ(response["clientExtensionResults"]["prf"]["results"]["first"].get<std::string>().size(), 43u);
  // An empty id still produces both keys, as empty strings.
  const Json empty_id = common_response({}, client_data, prf, 0);
  EXPECT_EQ(empty_id["id"], "");
  EXPECT_EQ(empty_id["rawId"], "");
}

}  // namespace
}  // namespace tessavondri::passkey
