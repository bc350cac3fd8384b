#pragma once
#include <string>
#include <string_view>

#include "webauthn/types.hpp"

namespace tessavondri::passkey {

// Zero-terminated UTF-16 as Windows takes text (c_str()).
using WideString = std::basic_string<webauthn::WCHAR>;

// UTF-8 to UTF-16, unit for unit and unchanged otherwise; a byte sequence that
// is not UTF-8 becomes U+FFFD.
WideString to_wide(std::string_view text);

}  // namespace tessavondri::passkey
