/*
 * Turns the options' pubKeyCredParams and credential lists into Windows structures.
 * parse_credential_parameters keeps only public-key entries and requires a 32-bit alg on each.
 * parse_credential_list first decodes every id, then builds WEBAUTHN_CREDENTIAL records whose
 * pointers aim into ParsedCredentialList::ids. Those ids must therefore stay alive until Windows
 * has read the records.
 */
#include "passkey/credentials.hpp"

#include <cstdint>
#include <limits>
#include <optional>

namespace tessavondri::passkey {
namespace {

using webauthn::LONG;

// An integer of either JSON kind within the signed 32-bit range; floating-point
// numbers are refused even when they hold a whole value.
std::optional<LONG> cose_algorithm(const Json* alg) {
  // An absent alg is refused just like a wrong one.
  if (alg == nullptr) return std::nullopt;
  if (alg->is_number_unsigned()) {
    const auto value = alg->get<std::uint64_t>();
    // Unsigned values above INT32_MAX, such as 2147483648, give nullopt.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<LONG>(value);
  }
  // Negative values land here: -7 passes, while -2147483649 is below INT32_MIN and is refused.
  if (alg->is_number_integer()) {
    const auto value = alg->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<LONG>(value);
  }
  // Floating-point numbers, strings and every other kind give nullopt.
  return std::nullopt;
}

bool is_public_key_entry(const Json& entry) {
  const Json* type = find_member(&entry, "type");
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "public-key";
}

}  // namespace

std::expected<std::vector<webauthn::WEBAUTHN_COSE_CREDENTIAL_PARAMETER>, std::string>
parse_credential_parameters(const Json& options) {
  const Json* list = find_member(&options, "pubKeyCredParams");
  if (list == nullptr || !list->is_array()) return std::unexpected("pubKeyCredParams must be an array");
  std::vector<webauthn::WEBAUTHN_COSE_CREDENTIAL_PARAMETER> parameters;
  for (const Json& entry : *list) {
    // Entries with another type or no type are skipped without error. A list made only of such
    // entries then fails at the empty check below.
    if (!is_public_key_entry(entry)) continue;
    const auto alg = cose_algorithm(find_member(&entry, "alg"));
    if (!alg) return std::unexpected("pubKeyCredParams.alg must be a 32-bit integer");
    parameters.push_back({webauthn::WEBAUTHN_COSE_CREDENTIAL_PARAMETER_CURRENT_VERSION,
                          webauthn::WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY.c_str(), *alg});
  }
  if (parameters.empty()) return std::unexpected("pubKeyCredParams must include a public-key algorithm");
  return parameters;
}

// A zero count goes with a null pointer, never with the address of an empty vector.
webauthn::WEBAUTHN_CREDENTIALS ParsedCredentialList::as_credentials() {
  return {static_cast<webauthn::DWORD>(credentials.size()), credentials.empty() ? nullptr : credentials.data()};
}

std::expected<ParsedCredentialList, std::string> parse_credential_list(const Json& options,
                                                                      std::string_view key) {
  ParsedCredentialList parsed;
  const Json* list = find_member(&options, key);
  if (list == nullptr || !list->is_array()) return parsed;
  for (const Json& entry : *list) {
    const Json* id = find_member(&entry, "id");
    // An id that is missing or not a string fails the whole list, for example "allowCredentials.id
    // must be a base64url string".
    if (id == nullptr || !id->is_string()) {
      return std::unexpected(std::string(key) + ".id must be a base64url string");
    }
    auto bytes = decode_base64url_field(id->get_ref<const std::string&>(), std::string(key) + ".id");
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    parsed.ids.push_back(std::move(*bytes));
  }
  // The ids are all in place now, so the pointers below stay valid.
  for (Bytes& id : parsed.ids) {
    // A zero-length decoded id gets a null pointer with size 0.
    parsed.credentials.push_back({webauthn::WEBAUTHN_CREDENTIAL_CURRENT_VERSION,
                                  static_cast<webauthn::DWORD>(id.size()), id.empty() ? nullptr : id.data(),
                                  webauthn::WEBAUTHN_CREDENTIAL_TYPE_PUBLIC_KEY.c_str()});
  }
  return parsed;
}

}  // namespace tessavondri::passkey
