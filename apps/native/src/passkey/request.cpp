/*
 * Walks the page's options JSON by key path and turns each problem into the error text the page
 * sees. required_string borrows strings from the options, so its views are valid only while that
 * JSON lives.
 */
#include "passkey/request.hpp"

#include "passkey/settings.hpp"
#include "system/base64url.hpp"

namespace tessavondri::passkey {
namespace {

// Joins a key path for messages; {"user", "id"} gives "user.id".
std::string dotted(std::initializer_list<std::string_view> path) {
  std::string out;
  for (std::string_view key : path) {
    if (!out.empty()) out += '.';
    out += key;
  }
  return out;
}

}  // namespace

const Json* find_member(const Json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

std::expected<std::string_view, std::string> required_string(const Json& options,
                                                             std::initializer_list<std::string_view> path) {
  const Json* value = &options;
  for (std::string_view key : path) {
    value = find_member(value, key);
    // A missing key anywhere on the path, or a non-object on the way, reports the whole path, for
    // example "missing rp.id".
    if (value == nullptr) return std::unexpected("missing " + dotted(path));
  }
  // A value that is present but empty or not a string gets a different message from one that is
  // missing.
  if (!value->is_string() || value->get_ref<const std::string&>().empty()) {
    return std::unexpected(dotted(path) + " must be a non-empty string");
  }
  return std::string_view(value->get_ref<const std::string&>());
}

std::optional<std::string_view> optional_string(const Json* object, std::string_view key) {
  const Json* value = find_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

std::expected<Bytes, std::string> decode_base64url_field(std::string_view text, std::string_view field) {
  auto bytes = sys::base64url_decode(text);
  if (!bytes) return std::unexpected(std::string(field) + " must be unpadded base64url");
  return std::move(*bytes);
}

std::expected<void, std::string> check_rp_id(std::string_view rp_id) {
  // Exact comparison against the build's PASSKEY_RP_ID; no subdomain or case folding is allowed.
  if (rp_id != PASSKEY_RP_ID) {
    return std::unexpected("native passkeys are restricted to " + std::string(PASSKEY_RP_ID));
  }
  return {};
}

}  // namespace tessavondri::passkey
