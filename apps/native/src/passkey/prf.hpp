#pragma once
// The PRF input handed to Windows and the PRF output it returns: exactly 32
// bytes each, since the output is a user's passkey factor.
#include <expected>
#include <string>

#include "passkey/request.hpp"
#include "webauthn/structures.hpp"

namespace tessavondri::passkey {

// `extensions.prf.eval.first`, decoded and checked to be 32 bytes.
std::expected<Bytes, std::string> read_prf_input(const Json& options);

// The input as Windows takes it, with no second input.
webauthn::WEBAUTHN_HMAC_SECRET_SALT prf_salt(Bytes& input);

// An owned copy of the 32-byte first output.
std::expected<Bytes, std::string> check_prf_output(const webauthn::WEBAUTHN_HMAC_SECRET_SALT* hmac_secret);

// An owned copy of a byte field of a Windows result; empty for null or 0.
Bytes copy_webauthn_bytes(webauthn::DWORD size, const webauthn::BYTE* data);

}  // namespace tessavondri::passkey
