#pragma once
// The credential parameters and credential lists of the options, as the
// Windows structures that carry them.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "passkey/request.hpp"
#include "webauthn/structures.hpp"

namespace tessavondri::passkey {

// From `pubKeyCredParams`: one parameter per "public-key" entry, in order.
std::expected<std::vector<webauthn::WEBAUTHN_COSE_CREDENTIAL_PARAMETER>, std::string>
parse_credential_parameters(const Json& options);

// Decoded ids and the credentials that point into them. Moving keeps the ids
// where they are; copying would not, so it is not allowed.
struct ParsedCredentialList {
  std::vector<Bytes> ids;
  std::vector<webauthn::WEBAUTHN_CREDENTIAL> credentials;

  ParsedCredentialList() = default;
  ParsedCredentialList(ParsedCredentialList&&) = default;
  ParsedCredentialList& operator=(ParsedCredentialList&&) = default;
  ParsedCredentialList(const ParsedCredentialList&) = delete;
  ParsedCredentialList& operator=(const ParsedCredentialList&) = delete;

  // The classic credential member of the Windows options.
  webauthn::WEBAUTHN_CREDENTIALS as_credentials();
};

// `key` is "excludeCredentials" or "allowCredentials"; absent or not an array
// gives an empty list.
std::expected<ParsedCredentialList, std::string> parse_credential_list(const Json& options,
                                                                      std::string_view key);

}  // namespace tessavondri::passkey
