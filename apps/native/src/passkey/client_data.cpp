/*
 * Writes the client data record as compact bytes and wraps them in the Windows structure, which
 * points into the caller's bytes.
 */
#include "passkey/client_data.hpp"

#include <exception>

#include "passkey/settings.hpp"

namespace tessavondri::passkey {

std::expected<Bytes, std::string> build_client_data_json(std::string_view type, std::string_view challenge) {
  try {
    // Written member by member: a JSON object would sort the keys.
    std::string text = "{\"type\":" + Json(type).dump() + ",\"challenge\":" + Json(challenge).dump() +
                       ",\"origin\":" + Json(PASSKEY_ORIGIN).dump() + ",\"crossOrigin\":false}";
    return Bytes(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::unexpected("could not encode WebAuthn client data");
  }
}

// The wrapper keeps a raw pointer to client_data_json's data, so the vector must not be resized or
// freed while Windows uses it.
webauthn::WEBAUTHN_CLIENT_DATA client_data_for(Bytes& client_data_json) {
  return {webauthn::WEBAUTHN_CLIENT_DATA_CURRENT_VERSION, static_cast<webauthn::DWORD>(client_data_json.size()),
          client_data_json.data(), webauthn::WEBAUTHN_HASH_ALGORITHM_SHA_256.c_str()};
}

}  // namespace tessavondri::passkey
