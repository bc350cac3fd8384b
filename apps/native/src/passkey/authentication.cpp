/*
 * Runs a passkey sign-in through the Windows WebAuthn table `api`. authenticate_passkey checks the
 * API version, then reads and validates rpId, the challenge and the PRF input, writes the client
 * data itself, and asks Windows for an assertion with the PRF salt attached. The returned
 * assertion is handed to an Assertion wrapper together with the table's WebAuthNFreeAssertion. Its
 * fields are copied into Bytes and shaped into JSON by authentication_response on top of
 * common_response. Each check returns its error text at once, and no later step runs after a
 * failure.
 */
#include "passkey/authentication.hpp"

#include "passkey/client_data.hpp"
#include "passkey/credentials.hpp"
#include "passkey/option_words.hpp"
#include "passkey/prf.hpp"
#include "passkey/response.hpp"
#include "passkey/wide.hpp"
#include "system/base64url.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::passkey {

using namespace webauthn;

namespace {

// The capability query reports authentication from this same version 4 threshold.
constexpr DWORD kRequiredApiVersion = 4;

using Assertion = WindowsResult<WEBAUTHN_ASSERTION, FreeAssertionFn>;

// Adds the assertion-only members to the shared response. userHandle is left out, not written as
// empty, when Windows gave no user id bytes.
Json authentication_response(const Bytes& credential_id, const Bytes& authenticator_data,
                             const Bytes& signature, const Bytes& user_id, const Bytes& client_data_json,
                             const Bytes& prf_output, DWORD used_transport) {
  Json result = common_response(credential_id, client_data_json, prf_output, used_transport);
  result["response"]["authenticatorData"] = sys::base64url_encode(authenticator_data);
  result["response"]["signature"] = sys::base64url_encode(signature);
  if (!user_id.empty()) result["response"]["userHandle"] = sys::base64url_encode(user_id);
  return result;
}

}  // namespace

std::expected<Json, std::string> authenticate_passkey(const Api& api, HWND window, const Json& options) {
  if (api.WebAuthNGetApiVersionNumber() < kRequiredApiVersion) {
    return std::unexpected("Windows needs WebAuthn API version 4 or newer for passkey PRF authentication");
  }

  auto rp_id = required_string(options, {"rpId"});
  if (!rp_id) return std::unexpected(std::move(rp_id.error()));
  if (auto allowed = check_rp_id(*rp_id); !allowed) return std::unexpected(std::move(allowed.error()));

  auto challenge = required_string(options, {"challenge"});
  if (!challenge) return std::unexpected(std::move(challenge.error()));
  // The decoded bytes are discarded. Decoding only proves the challenge is base64url, and the
  // client data carries the text exactly as given.
  if (auto decoded = decode_base64url_field(*challenge, "challenge"); !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }

  auto prf_input = read_prf_input(options);
  if (!prf_input) return std::unexpected(std::move(prf_input.error()));

  // These bytes are what Windows hashes, and the same bytes are later passed to the response.
  auto client_data_json = build_client_data_json("webauthn.get", *challenge);
  if (!client_data_json) return std::unexpected(std::move(client_data_json.error()));

  const WideString rp_id_wide = to_wide(*rp_id);
  // client_data points into client_data_json's buffer, so those bytes must stay alive and
  // unchanged until the Windows call returns.
  const WEBAUTHN_CLIENT_DATA client_data = client_data_for(*client_data_json);

  // The parsed list owns the ids that its credential records point into, so it must outlive the
  // call. An absent list becomes a zero count with a null pointer.
  auto allowed = parse_credential_list(options, "allowCredentials");
  if (!allowed) return std::unexpected(std::move(allowed.error()));

  // Only the global salt is set, with no per-credential salts. It points into the 32 bytes held by
  // prf_input, which must outlive the call.
  WEBAUTHN_HMAC_SECRET_SALT prf_global_salt = prf_salt(*prf_input);
  WEBAUTHN_HMAC_SECRET_SALT_VALUES salt_values{&prf_global_salt, 0, nullptr};
  WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS get_options{};
  get_options.dwVersion = WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS_VERSION_6;
  get_options.dwTimeoutMilliseconds = timeout_millis(options);
  get_options.CredentialList = allowed->as_credentials();
  get_options.dwAuthenticatorAttachment = WEBAUTHN_AUTHENTICATOR_ATTACHMENT_ANY;
  // A missing or unknown userVerification word becomes the "any" requirement.
  get_options.dwUserVerificationRequirement = map_user_verification(optional_string(&options, "userVerification"));
  get_options.pHmacSecretSaltValues = &salt_values;
  get_options.bBrowserInPrivateMode = kFalse;

  WEBAUTHN_ASSERTION* returned = nullptr;
  const HRESULT result =
      api.WebAuthNAuthenticatorGetAssertion(window, rp_id_wide.c_str(), &client_data, &get_options, &returned);
  // Any negative HRESULT is a failure and its text is appended; non-negative values go on as
  // success.
  if (result < 0) return std::unexpected("Windows passkey authentication failed (" + hresult_text(result) + ")");
  if (returned == nullptr) return std::unexpected("Windows passkey authentication returned no assertion");
  const Assertion assertion(returned, {api.WebAuthNFreeAssertion});

  // Assertions older than version 3 are refused before pHmacSecret is read.
  if (assertion->dwVersion < WEBAUTHN_ASSERTION_VERSION_3) {
    return std::unexpected("Windows completed authentication without a PRF result");
  }
  auto prf_output = check_prf_output(assertion->pHmacSecret);
  if (!prf_output) return std::unexpected(std::move(prf_output.error()));

  // dwUsedTransport is read only from version 4 on; older assertions report transport 0.
  const DWORD used_transport =
      assertion->dwVersion >= WEBAUTHN_ASSERTION_VERSION_4 ? assertion->dwUsedTransport : 0;
  // Each field is copied out while assertion still holds the Windows memory. A null pointer or
  // zero size becomes an empty Bytes.
  const Bytes credential_id = copy_webauthn_bytes(assertion->Credential.cbId, assertion->Credential.pbId);
  const Bytes authenticator_data =
      copy_webauthn_bytes(assertion->cbAuthenticatorData, assertion->pbAuthenticatorData);
  const Bytes signature = copy_webauthn_bytes(assertion->cbSignature, assertion->pbSignature);
  const Bytes user_id = copy_webauthn_bytes(assertion->cbUserId, assertion->pbUserId);
  return authentication_response(credential_id, authenticator_data, signature, user_id, *client_data_json,
                                 *prf_output, used_transport);
}

}  // namespace tessavondri::passkey
