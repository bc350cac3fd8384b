#pragma once
// Pieces both software ceremonies share.
#include <chrono>
#include <string>

#include "state.hpp"

namespace webauthn::software {

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
inline constexpr HRESULT kTimedOut = static_cast<HRESULT>(0x800705B4);         // ERROR_TIMEOUT
inline constexpr HRESULT kExists = static_cast<HRESULT>(0x8009000F);           // NTE_EXISTS
inline constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80090011);         // NTE_NOT_FOUND
inline constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80090029);     // NTE_NOT_SUPPORTED

[[noreturn]] void scripted_panic();

// UTF-16 (zero-terminated) to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(PCWSTR text);

bool same_text(PCWSTR text, PCWSTR expected);

// Client data the way Windows takes it: bytes hashed with SHA-256.
bool usable_client_data(const WEBAUTHN_CLIENT_DATA* client_data);
Bytes client_data_hash(const WEBAUTHN_CLIENT_DATA& client_data);

std::chrono::milliseconds prompt_timeout(DWORD milliseconds);

Bytes bytes_of(const BYTE* data, DWORD size);
PBYTE pointer_to(Bytes& bytes);

// Evaluates the PRF request into `out` (its buffers kept in `first` and
// `second`) as the script says; null when there is nothing to answer. Without
// `raw_salts` the inputs are WebAuthn PRF inputs and the salts are derived.
WEBAUTHN_HMAC_SECRET_SALT* answer_prf(PrfAnswer answer, const Bytes& secret,
                                      const WEBAUTHN_HMAC_SECRET_SALT* request, bool raw_salts,
                                      Bytes& first, Bytes& second, WEBAUTHN_HMAC_SECRET_SALT& out);

}  // namespace webauthn::software
