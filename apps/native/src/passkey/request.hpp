#pragma once
// Reading fields of the WebAuthn options a page sends. Every error is the text
// the page's call is rejected with.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessavondri::passkey {

// The same type as the framework's webview::Json; the ceremonies need no
// more of the framework than this.
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The member `key` of an object; null when `value` is null, not an object or
// lacks the key.
const Json* find_member(const Json* value, std::string_view key);

// The non-empty string at `path`, borrowed from `options`.
std::expected<std::string_view, std::string> required_string(const Json& options,
                                                             std::initializer_list<std::string_view> path);

// The string under `key`; nothing when `object` is absent or not an object,
// lacks the key or holds another kind there.
std::optional<std::string_view> optional_string(const Json* object, std::string_view key);

// Unpadded base64url; `field` names the value in the error text.
std::expected<Bytes, std::string> decode_base64url_field(std::string_view text, std::string_view field);

std::expected<void, std::string> check_rp_id(std::string_view rp_id);

}  // namespace tessavondri::passkey
