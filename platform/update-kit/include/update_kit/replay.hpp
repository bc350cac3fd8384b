#pragma once
// A verified signature binds its trusted comment, and minisign puts the
// signing time there: what is installed is remembered by that time, so an
// older signed artifact offered again, under whatever version, is refused.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace update_kit {

// Checks the trusted comment of a verified signature for the release offered
// as `offered_version`; `installed_signed_at` is the signing time remembered
// for what is in use, if any. A comment must name a signing time or a
// version; a version it names must be the offered one, and a release signed
// before the installed one is refused (in the same second only when its
// version is signed). Returns the signing time to remember once this release
// is installed.
std::expected<std::optional<std::int64_t>, std::string> check_not_replayed(
    std::string_view trusted_comment, std::string_view offered_version,
    std::optional<std::int64_t> installed_signed_at);

}  // namespace update_kit
