/*
 * Reads the 32-byte PRF input from extensions.prf.eval.first, points a Windows salt at it, and
 * checks and copies the first PRF output that Windows returns. copy_webauthn_bytes is the shared
 * copier for the Windows byte buffers.
 */
#include "passkey/prf.hpp"

namespace tessavondri::passkey {
namespace {

constexpr std::size_t kPrfBytes = 32;

}  // namespace

std::expected<Bytes, std::string> read_prf_input(const Json& options) {
  auto text = required_string(options, {"extensions", "prf", "eval", "first"});
  if (!text) return std::unexpected(std::move(text.error()));
  auto input = decode_base64url_field(*text, "extensions.prf.eval.first");
  // A decode error is returned as the same expected, with its text unchanged.
  if (!input) return input;
  if (input->size() != kPrfBytes) {
    return std::unexpected("extensions.prf.eval.first must contain exactly 32 bytes");
  }
  return input;
}

// Only the first salt is set. It points into `input`, which must outlive any use of the salt.
webauthn::WEBAUTHN_HMAC_SECRET_SALT prf_salt(Bytes& input) {
  return {static_cast<webauthn::DWORD>(input.size()), input.data(), 0, nullptr};
}

std::expected<Bytes, std::string> check_prf_output(const webauthn::WEBAUTHN_HMAC_SECRET_SALT* hmac_secret) {
  if (hmac_secret == nullptr) {
    return std::unexpected("Windows completed the passkey ceremony without the required PRF output");
  }
  // The output must be exactly 32 bytes, the same size as the input.
  if (hmac_secret->pbFirst == nullptr || hmac_secret->cbFirst != kPrfBytes) {
    return std::unexpected("Windows completed the passkey ceremony with an invalid PRF output");
  }
  return copy_webauthn_bytes(hmac_secret->cbFirst, hmac_secret->pbFirst);
}

Bytes copy_webauthn_bytes(webauthn::DWORD size, const webauthn::BYTE* data) {
  // A null pointer or zero size gives an empty Bytes instead of a copy.
  if (data == nullptr || size == 0) return {};
  return Bytes(data, data + size);
}

}  // namespace tessavondri::passkey
