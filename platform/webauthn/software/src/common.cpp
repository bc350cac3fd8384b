/*
 * Helpers shared by the software ceremonies: UTF-16 conversion and comparison, client data checks
 * and hashing, prompt timeouts, byte buffers and the PRF answer. answer_prf builds its output in
 * caller-owned buffers, so the result structure points into storage the caller keeps alive.
 */
#include "common.hpp"

#include <stdexcept>

#include "system/utf8.hpp"

namespace webauthn::software {
namespace {

// The label ends in a zero byte, so the length of 13 is given explicitly; a view built from the
// literal alone would stop before that byte.
constexpr std::string_view kPrfLabel{"WebAuthn PRF\0", 13};

// A raw salt is HMACed directly; otherwise the salt is SHA-256 of the label followed by the input,
// and that digest is HMACed with the secret.
Bytes evaluate(const Bytes& secret, const Bytes& input, bool raw_salt) {
  if (raw_salt) return hmac_sha256(secret, input);
  Bytes labelled(kPrfLabel.begin(), kPrfLabel.end());
  labelled.insert(labelled.end(), input.begin(), input.end());
  return hmac_sha256(secret, sha256(labelled));
}

}  // namespace

void scripted_panic() { throw std::runtime_error("software authenticator: scripted panic"); }

std::string narrow(PCWSTR text) {
  std::string out;
  for (; *text != 0; ++text) {
    const char32_t unit = static_cast<char16_t>(*text);
    // A high surrogate followed by a low one forms a single code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. Reading text[1] stays in bounds because a terminating zero
    // fails the low-surrogate test.
    if (unit >= 0xd800 && unit < 0xdc00 && text[1] >= 0xdc00 && text[1] < 0xe000) {
      sys::append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (static_cast<char16_t>(text[1]) - 0xdc00));
      ++text;
    } else if (unit >= 0xd800 && unit < 0xe000) {
      sys::append_utf8(out, 0xfffd);
    } else {
      sys::append_utf8(out, unit);
    }
  }
  return out;
}

// A null text never matches; the texts are equal only when both reach their terminating zero at
// the same step.
bool same_text(PCWSTR text, PCWSTR expected) {
  if (text == nullptr) return false;
  for (; *text == *expected; ++text, ++expected) {
    if (*text == 0) return true;
  }
  return false;
}

bool usable_client_data(const WEBAUTHN_CLIENT_DATA* client_data) {
  return client_data != nullptr && client_data->dwVersion >= 1 &&
         client_data->pbClientDataJSON != nullptr &&
         same_text(client_data->pwszHashAlgId, WEBAUTHN_HASH_ALGORITHM_SHA_256.c_str());
}

Bytes client_data_hash(const WEBAUTHN_CLIENT_DATA& client_data) {
  return sha256(bytes_of(client_data.pbClientDataJSON, client_data.cbClientDataJSON));
}

// A timeout of 0 becomes 300000 ms, that is five minutes.
std::chrono::milliseconds prompt_timeout(DWORD milliseconds) {
  // Windows takes 0 as "its own default".
  return std::chrono::milliseconds(milliseconds == 0 ? 300000 : milliseconds);
}

// Null data gives an empty buffer whatever the size says.
Bytes bytes_of(const BYTE* data, DWORD size) {
  return data == nullptr ? Bytes{} : Bytes(data, data + size);
}

// An empty buffer is reported as a null pointer, so an empty second output appears as absent.
PBYTE pointer_to(Bytes& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

WEBAUTHN_HMAC_SECRET_SALT* answer_prf(PrfAnswer answer, const Bytes& secret,
                                      const WEBAUTHN_HMAC_SECRET_SALT* request, bool raw_salts,
                                      Bytes& first, Bytes& second, WEBAUTHN_HMAC_SECRET_SALT& out) {
  // Nothing is answered without a first salt, or when the script asks for an absent result.
  if (request == nullptr || request->pbFirst == nullptr || answer == PrfAnswer::absent) return nullptr;
  first = evaluate(secret, bytes_of(request->pbFirst, request->cbFirst), raw_salts);
  if (request->pbSecond != nullptr) {
    second = evaluate(secret, bytes_of(request->pbSecond, request->cbSecond), raw_salts);
  } else if (answer == PrfAnswer::with_second) {
    second = evaluate(secret, first, raw_salts);
  }
  // out points into `first` and `second`, so the returned pointer is valid only as long as the
  // caller keeps those buffers.
  out = WEBAUTHN_HMAC_SECRET_SALT{static_cast<DWORD>(first.size()), first.data(),
                                  static_cast<DWORD>(second.size()), pointer_to(second)};
  // These faults are applied after the real outputs are computed: short_16 keeps all 32 bytes but
  // reports 16.
  if (answer == PrfAnswer::null_bytes) out.pbFirst = nullptr;
  if (answer == PrfAnswer::empty) out.cbFirst = 0;
  if (answer == PrfAnswer::short_16) out.cbFirst = 16;
  return &out;
}

}  // namespace webauthn::software
