#pragma once
// The WebAuthn client data this program writes itself (CollectedClientData):
// type, challenge, origin and crossOrigin, in that order, compact.
#include <expected>
#include <string>
#include <string_view>

#include "passkey/request.hpp"
#include "webauthn/structures.hpp"

namespace tessavondri::passkey {

// `type` is "webauthn.create" or "webauthn.get"; `challenge` goes in as given.
std::expected<Bytes, std::string> build_client_data_json(std::string_view type, std::string_view challenge);

// The Windows wrapper of the record; Windows hashes the bytes with SHA-256.
webauthn::WEBAUTHN_CLIENT_DATA client_data_for(Bytes& client_data_json);

}  // namespace tessavondri::passkey
