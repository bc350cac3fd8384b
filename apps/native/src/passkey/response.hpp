#pragma once
// What both ceremony results share, and the Windows results they are read from.
#include <memory>
#include <string>
#include <string_view>

#include "passkey/request.hpp"
#include "webauthn/types.hpp"

namespace tessavondri::passkey {

// An HRESULT as "0x" and eight lower-case hex digits.
std::string hresult_text(webauthn::HRESULT result);

// "platform" when the internal transport was used, else "cross-platform".
std::string_view authenticator_attachment(webauthn::DWORD used_transport);

// id, rawId, type, authenticatorAttachment, response.clientDataJSON and
// clientExtensionResults.prf.results.first; each ceremony adds its own.
Json common_response(const Bytes& credential_id, const Bytes& client_data_json, const Bytes& prf_output,
                     webauthn::DWORD used_transport);

// A result Windows allocated, freed once through its own function when the
// owner goes.
template <class T, class FreeFn>
struct WindowsFree {
  FreeFn free;
  void operator()(T* result) const { free(result); }
};

template <class T, class FreeFn>
using WindowsResult = std::unique_ptr<T, WindowsFree<T, FreeFn>>;

}  // namespace tessavondri::passkey
