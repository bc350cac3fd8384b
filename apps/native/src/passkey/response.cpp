/*
 * Formats Windows results for the page. HRESULTs become hex text, and the credential id, client
 * data and PRF output become base64url members of the shared response object.
 */
#include "passkey/response.hpp"

#include <cstdint>

#include "system/base64url.hpp"
#include "webauthn/structures.hpp"

namespace tessavondri::passkey {

std::string hresult_text(webauthn::HRESULT result) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  const auto bits = static_cast<std::uint32_t>(result);
  std::string text = "0x";
  // Walks all eight nibbles from the top, so leading zeros stay; bits 0x8000000e give
  // "0x8000000e".
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(bits >> shift) & 0xf];
  return text;
}

std::string_view authenticator_attachment(webauthn::DWORD used_transport) {
  // Any mask that includes the internal bit counts as platform, even if other bits are also set.
  return (used_transport & webauthn::WEBAUTHN_CTAP_TRANSPORT_INTERNAL) != 0 ? "platform" : "cross-platform";
}

Json common_response(const Bytes& credential_id, const Bytes& client_data_json, const Bytes& prf_output,
                     webauthn::DWORD used_transport) {
  const std::string id = sys::base64url_encode(credential_id);
  Json result = Json::object();
  result["authenticatorAttachment"] = authenticator_attachment(used_transport);
  result["clientExtensionResults"]["prf"]["results"]["first"] = sys::base64url_encode(prf_output);
  result["id"] = id;
  // id and rawId hold the same base64url text.
  result["rawId"] = id;
  result["response"]["clientDataJSON"] = sys::base64url_encode(client_data_json);
  result["type"] = "public-key";
  return result;
}

}  // namespace tessavondri::passkey
