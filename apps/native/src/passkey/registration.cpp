/*
 * Turns a page's creation options into a Windows WebAuthn make-credential call with PRF enabled,
 * then turns the result back into JSON. register_passkey first validates and reads every field. It
 * then builds wide strings, byte vectors and Windows structs that point into them, calls
 * make_credential, takes ownership of the returned attestation and copies what the response needs
 * out of it. The locals the structs point into must live until make_credential returns. The copies
 * must be made before the owning pointer frees the attestation at the end of the function.
 */
#include "passkey/registration.hpp"

#include "passkey/client_data.hpp"
#include "passkey/credentials.hpp"
#include "passkey/option_words.hpp"
#include "passkey/prf.hpp"
#include "passkey/response.hpp"
#include "passkey/transports.hpp"
#include "passkey/wide.hpp"
#include "system/base64url.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::passkey {

using namespace webauthn;

namespace {

// Compared against WebAuthNGetApiVersionNumber before anything else, since the options struct
// below is filled as version 8 with its PRF members set.
constexpr DWORD kRequiredApiVersion = 8;
// Upper bound in bytes for the decoded user.id; the lower bound of 1 is checked beside it.
constexpr std::size_t kLongestUserId = 64;

using Attestation = WindowsResult<WEBAUTHN_CREDENTIAL_ATTESTATION, FreeCredentialAttestationFn>;

// Extends common_response with the registration-only members: prf.enabled, the base64url
// attestation object and the used transports as a name list. With a mask holding only the internal
// bit, transports is ["internal"] and the authenticatorAttachment set by common_response is
// "platform".
Json registration_response(const Bytes& credential_id, const Bytes& attestation_object,
                           const Bytes& client_data_json, const Bytes& prf_output, DWORD used_transport) {
  Json result = common_response(credential_id, client_data_json, prf_output, used_transport);
  result["clientExtensionResults"]["prf"]["enabled"] = true;
  result["response"]["attestationObject"] = sys::base64url_encode(attestation_object);
  Json transports = Json::array();
  for (std::string_view name : transport_names(used_transport)) transports.push_back(name);
  result["response"]["transports"] = std::move(transports);
  return result;
}

}  // namespace

// Any negative HRESULT counts as failure and the pointer is not returned then; the caller takes
// ownership of whatever comes back on success.
std::expected<WEBAUTHN_CREDENTIAL_ATTESTATION*, std::string> make_credential(
    const Api& api, HWND window, const WEBAUTHN_RP_ENTITY_INFORMATION& rp, const WEBAUTHN_USER_ENTITY_INFORMATION& user,
    const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS& parameters, const WEBAUTHN_CLIENT_DATA& client_data,
    const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS& options) {
  WEBAUTHN_CREDENTIAL_ATTESTATION* attestation = nullptr;
  const HRESULT result = api.WebAuthNAuthenticatorMakeCredential(window, &rp, &user, &parameters, &client_data,
                                                                  &options, &attestation);
  if (result < 0) return std::unexpected("Windows passkey registration failed (" + hresult_text(result) + ")");
  return attestation;
}

std::expected<Json, std::string> register_passkey(const Api& api, HWND window, const Json& options) {
  // Checked before any parsing, so an older Windows fails the same way whatever the options hold.
  if (api.WebAuthNGetApiVersionNumber() < kRequiredApiVersion) {
    return std::unexpected("Windows needs WebAuthn API version 8 or newer for passkey PRF registration");
  }

  auto rp_id = required_string(options, {"rp", "id"});
  if (!rp_id) return std::unexpected(std::move(rp_id.error()));
  // Only the configured relying party id passes, and it is refused before the challenge or user
  // fields are read.
  if (auto allowed = check_rp_id(*rp_id); !allowed) return std::unexpected(std::move(allowed.error()));

  auto challenge = required_string(options, {"challenge"});
  if (!challenge) return std::unexpected(std::move(challenge.error()));
  // The decoded challenge is discarded: this only rejects text that is not base64url, while
  // build_client_data_json below receives the original text.
  if (auto decoded = decode_base64url_field(*challenge, "challenge"); !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }

  auto user_id_text = required_string(options, {"user", "id"});
  if (!user_id_text) return std::unexpected(std::move(user_id_text.error()));
  auto user_id = decode_base64url_field(*user_id_text, "user.id");
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  // Example: an id that decodes to 65 bytes, or to nothing, is rejected here.
  if (user_id->empty() || user_id->size() > kLongestUserId) {
    return std::unexpected("user.id must contain between 1 and 64 bytes");
  }

  auto user_name = required_string(options, {"user", "name"});
  if (!user_name) return std::unexpected(std::move(user_name.error()));

  // find_member returns null for a missing user object too, so that case reports the displayName
  // error instead of dereferencing null.
  const Json* display_name_value = find_member(find_member(&options, "user"), "displayName");
  if (display_name_value == nullptr || !display_name_value->is_string()) {
    return std::unexpected("user.displayName must be a string");
  }
  std::string_view display_name = display_name_value->get_ref<const std::string&>();
  // An empty display name falls back to user.name, which required_string guarantees is non-empty.
  if (display_name.empty()) display_name = *user_name;

  auto prf_input = read_prf_input(options);
  if (!prf_input) return std::unexpected(std::move(prf_input.error()));

  auto client_data_json = build_client_data_json("webauthn.create", *challenge);
  if (!client_data_json) return std::unexpected(std::move(client_data_json.error()));

  // The wide strings own the UTF-16 buffers that rp and user point at through c_str(), so they
  // must stay in scope until make_credential returns.
  const WideString rp_id_wide = to_wide(*rp_id);

  auto rp_name = required_string(options, {"rp", "name"});
  if (!rp_name) return std::unexpected(std::move(rp_name.error()));
  const WideString rp_name_wide = to_wide(*rp_name);
  const WideString user_name_wide = to_wide(*user_name);
  const WideString display_name_wide = to_wide(display_name);
  const WEBAUTHN_RP_ENTITY_INFORMATION rp{WEBAUTHN_RP_ENTITY_INFORMATION_CURRENT_VERSION, rp_id_wide.c_str(),
                                          rp_name_wide.c_str(), nullptr};
  // Points straight into user_id's bytes, so that vector must also outlive the call.
  const WEBAUTHN_USER_ENTITY_INFORMATION user{WEBAUTHN_USER_ENTITY_INFORMATION_CURRENT_VERSION,
                                              static_cast<DWORD>(user_id->size()), user_id->data(),
                                              user_name_wide.c_str(), nullptr, display_name_wide.c_str()};

  auto parameters = parse_credential_parameters(options);
  if (!parameters) return std::unexpected(std::move(parameters.error()));
  // Points into the parameters vector, which must outlive the call.
  const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS cose_parameters{static_cast<DWORD>(parameters->size()),
                                                            parameters->data()};

  const WEBAUTHN_CLIENT_DATA client_data = client_data_for(*client_data_json);
  auto excluded = parse_credential_list(options, "excludeCredentials");
  if (!excluded) return std::unexpected(std::move(excluded.error()));

  // make_options stores this local's address and prf_salt builds it from prf_input, so both must
  // live through make_credential.
  WEBAUTHN_HMAC_SECRET_SALT prf_global_eval = prf_salt(*prf_input);
  const Json* selection = find_member(&options, "authenticatorSelection");
  // The one residentKey string yields both the require and the prefer flag set below.
  const ResidentKeyFlags resident_key = resident_key_flags(optional_string(selection, "residentKey"));
  // Value-initialised so every member not set below is zero.
  WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS make_options{};
  make_options.dwVersion = WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS_VERSION_8;
  make_options.dwTimeoutMilliseconds = timeout_millis(options);
  make_options.CredentialList = excluded->as_credentials();
  make_options.dwAuthenticatorAttachment =
      map_authenticator_attachment(optional_string(selection, "authenticatorAttachment"));
  make_options.bRequireResidentKey = resident_key.require;
  make_options.dwUserVerificationRequirement =
      map_user_verification(optional_string(selection, "userVerification"));
  make_options.dwAttestationConveyancePreference = map_attestation(optional_string(&options, "attestation"));
  make_options.bPreferResidentKey = resident_key.prefer;
  make_options.bBrowserInPrivateMode = kFalse;
  make_options.bEnablePrf = kTrue;
  make_options.pPRFGlobalEval = &prf_global_eval;
  make_options.bThirdPartyPayment = kFalse;

  auto made = make_credential(api, window, rp, user, cose_parameters, client_data, make_options);
  if (!made) return std::unexpected(std::move(made.error()));
  // Success with no attestation is reported as its own error, since there is nothing to read or
  // free.
  if (*made == nullptr) return std::unexpected("Windows passkey registration returned no credential");
  // From here on, the attestation is freed through WebAuthNFreeCredentialAttestation on every
  // return path, including the errors below.
  const Attestation attestation(*made, {api.WebAuthNFreeCredentialAttestation});

  // Results older than version 7 are refused before pHmacSecret is read, because the struct's
  // version decides which members it carries.
  if (attestation->dwVersion < WEBAUTHN_CREDENTIAL_ATTESTATION_VERSION_7) {
    return std::unexpected("Windows completed registration without a PRF result");
  }
  auto prf_output = check_prf_output(attestation->pHmacSecret);
  if (!prf_output) return std::unexpected(std::move(prf_output.error()));

  // Copied out because the attestation's buffers are released when attestation goes out of scope
  // at the return.
  const Bytes credential_id = copy_webauthn_bytes(attestation->cbCredentialId, attestation->pbCredentialId);
  const Bytes attestation_object =
      copy_webauthn_bytes(attestation->cbAttestationObject, attestation->pbAttestationObject);
  const DWORD used_transport = attestation->dwUsedTransport;
  return registration_response(credential_id, attestation_object, *client_data_json, *prf_output,
                               used_transport);
}

}  // namespace tessavondri::passkey
