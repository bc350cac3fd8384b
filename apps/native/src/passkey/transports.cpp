/*
 * Maps a Windows used-transport bit mask to WebAuthn transport names by testing each known bit in
 * turn.
 */
#include "passkey/transports.hpp"

#include <array>
#include <utility>

#include "webauthn/structures.hpp"

namespace tessavondri::passkey {
namespace {

// The array order fixes the output order: a mask with the internal and USB bits gives {"usb",
// "internal"}.
constexpr std::array<std::pair<webauthn::DWORD, std::string_view>, 5> kTransports{{
    {webauthn::WEBAUTHN_CTAP_TRANSPORT_USB, "usb"},
    {webauthn::WEBAUTHN_CTAP_TRANSPORT_NFC, "nfc"},
    {webauthn::WEBAUTHN_CTAP_TRANSPORT_BLE, "ble"},
    {webauthn::WEBAUTHN_CTAP_TRANSPORT_INTERNAL, "internal"},
    {webauthn::WEBAUTHN_CTAP_TRANSPORT_HYBRID, "hybrid"},
}};

}  // namespace

std::vector<std::string_view> transport_names(webauthn::DWORD mask) {
  std::vector<std::string_view> names;
  for (const auto& [bit, name] : kTransports) {
    if ((mask & bit) != 0) names.push_back(name);
  }
  return names;
}

}  // namespace tessavondri::passkey
