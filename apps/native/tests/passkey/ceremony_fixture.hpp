/*
 * Shared ground for the passkey ceremony tests: fixed creation and request options, base64url
 * shortcuts, an independent PRF computation and a fixture around the software authenticator.
 * CeremonyTest::SetUp clears the authenticator's state, and tests steer it through script() and
 * its observers. TearDown compares the made and freed counters and looks for frees of unknown
 * results, then resets again so the next test starts clean. Options are built as Json and may be
 * altered with a JSON patch before a ceremony gets them.
 */
#pragma once
// Ceremonies against the software authenticator, in process on Linux and as
// webauthn.dll under Wine. Every test ends by checking that each Windows
// result handed out was freed exactly once.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/hmac.h>
#include <openssl/sha.h>
#endif

#include <string>

#include "authenticator.hpp"
#include "passkey/request.hpp"
#include "passkey/settings.hpp"
#include "system/base64url.hpp"
#include "webauthn/software.hpp"

namespace tessavondri::passkey::testing {

namespace software = webauthn::software;

// A fixed, recognisable handle value; tests compare it with the window the authenticator receives
// and never use it as a real window.
inline webauthn::HWND test_window() { return reinterpret_cast<webauthn::HWND>(std::uintptr_t{0x5a17}); }

inline Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

inline std::string b64(const Bytes& bytes) { return sys::base64url_encode(bytes); }

// Throws instead of returning empty when the text is not a string or not valid base64url, so a
// malformed result fails the test loudly.
inline Bytes unb64(const Json& text) { return sys::base64url_decode(text.get<std::string>()).value(); }

inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// HMAC-SHA-256(secret, SHA-256("WebAuthn PRF" || 0x00 || input)), as a
// relying party would expect the authenticator to answer.
// The system's own crypto computes it: OpenSSL here, bcrypt on Windows.
inline Bytes expected_prf(const Bytes& secret, const Bytes& input) {
  // The 13-byte label, including its 0x00 separator, is prefixed to the input; a 32-byte input
  // gives 45 bytes to hash.
  Bytes labelled{'W', 'e', 'b', 'A', 'u', 't', 'h', 'n', ' ', 'P', 'R', 'F', 0x00};
  labelled.insert(labelled.end(), input.begin(), input.end());
  // salt receives the SHA-256 of the labelled input, and out receives the HMAC keyed with the
  // secret over that digest.
  Bytes salt(32);
  Bytes out(32);
#ifdef _WIN32
  BCRYPT_ALG_HANDLE sha = nullptr, hmac = nullptr;
  BCryptOpenAlgorithmProvider(&sha, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  BCryptHash(sha, nullptr, 0, labelled.data(), static_cast<ULONG>(labelled.size()), salt.data(), 32);
  // The HMAC provider takes the credential secret as its key.
  BCryptHash(hmac, const_cast<PUCHAR>(secret.data()), static_cast<ULONG>(secret.size()), salt.data(), 32, out.data(), 32);
  BCryptCloseAlgorithmProvider(sha, 0);
  BCryptCloseAlgorithmProvider(hmac, 0);
#else
  SHA256(labelled.data(), labelled.size(), salt.data());
  unsigned int length = 0;
  // length receives the digest size, 32, which out already has.
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), salt.data(), salt.size(), out.data(), &length);
#endif
  return out;
}

// The default PRF input is 32 bytes of 0x01. rp.id comes from PASSKEY_RP_ID, so these options pass
// the relying-party restriction.
inline Json creation_options(const Bytes& prf = filled(32, 0x01)) {
  Json options = Json::parse(R"({
    "rp": {"name": "Tessavondri"},
    "user": {"id": "dXNlci0x", "name": "ada@example.com", "displayName": "Ada"},
    "challenge": "Y3JlYXRlLWNoYWxsZW5nZQ",
    "pubKeyCredParams": [{"type": "public-key", "alg": -7}, {"type": "public-key", "alg": -257}],
    "authenticatorSelection": {"residentKey": "required", "userVerification": "required",
                               "authenticatorAttachment": "platform"},
    "attestation": "none",
    "timeout": 60000
  })");
  options["rp"]["id"] = PASSKEY_RP_ID;
  options["extensions"]["prf"]["eval"]["first"] = b64(prf);
  return options;
}

// A null allow_credentials leaves the key out entirely, so request_options(nullptr) asks without
// an allow list.
inline Json request_options(const Json& allow_credentials, const Bytes& prf = filled(32, 0x01)) {
  Json options = Json::parse(R"({"challenge": "Z2V0LWNoYWxsZW5nZQ", "userVerification": "required", "timeout": 30000})");
  options["rpId"] = PASSKEY_RP_ID;
  if (!allow_credentials.is_null()) options["allowCredentials"] = allow_credentials;
  options["extensions"]["prf"]["eval"]["first"] = b64(prf);
  return options;
}

// A JSON patch (RFC 6902) given as text.
inline Json patched(Json options, const char* patch) {
  // A null patch returns the options unchanged.
  return patch == nullptr ? options : options.patch(Json::parse(patch));
}

class CeremonyTest : public ::testing::Test {
 protected:
  void SetUp() override { software::reset(); }

  // Runs after each test body, including failed ones.
  void TearDown() override {
    const software::Counters counts = software::counters();
    EXPECT_EQ(counts.attestations_freed, counts.attestations_made) << "attestations not freed";
    EXPECT_EQ(counts.assertions_freed, counts.assertions_made) << "assertions not freed";
    EXPECT_EQ(counts.unknown_frees, 0u) << "frees of results Windows never handed out";
    software::reset();
  }

  // Forwards the whole settings struct to software::configure.
  static void script(const software::Settings& settings) { software::configure(settings); }
};

}  // namespace tessavondri::passkey::testing
