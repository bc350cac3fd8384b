#pragma once
#include <string_view>
#include <vector>

#include "webauthn/types.hpp"

namespace tessavondri::passkey {

// The names of the transports set in a used-transport mask, in a fixed order;
// bits without a name (such as Windows' test transport) are left out.
std::vector<std::string_view> transport_names(webauthn::DWORD mask);

}  // namespace tessavondri::passkey
