#pragma once
// The authenticator's byte records: authenticator data, the COSE public key
// and the attestation object.
#include <cstdint>
#include <optional>
#include <string_view>

#include "crypto.hpp"

namespace webauthn::software {

Bytes registration_authenticator_data(std::string_view rp_id, const Bytes& credential_id,
                                      const Bytes& public_point, bool hmac_secret);

Bytes assertion_authenticator_data(std::string_view rp_id, std::uint32_t sign_count);

// "packed" self attestation when a signature is given, else "none".
Bytes attestation_object(const Bytes& authenticator_data, const std::optional<Bytes>& self_signature);

}  // namespace webauthn::software
