/*
 * Reads the trusted comment with minisign's parser, then checks the offered version first, refuses
 * a comment with neither claim, and only then compares signing times.
 */
#include "update_kit/replay.hpp"

#include <algorithm>

#include "minisign/minisign.hpp"

namespace update_kit {

std::expected<std::optional<std::int64_t>, std::string> check_not_replayed(
    std::string_view trusted_comment, std::string_view offered_version,
    std::optional<std::int64_t> installed_signed_at) {
  auto claims = minisign::read_trusted_comment(trusted_comment);
  if (!claims) return std::unexpected(claims.error());
  if (claims->version && *claims->version != offered_version)
    return std::unexpected("the signature is for version " + *claims->version + ", not for the offered version " +
                           std::string(offered_version));
  if (!claims->timestamp && !claims->version)
    return std::unexpected(
        std::string("the signature's trusted comment names neither its signing time nor a version"));
  if (claims->timestamp && installed_signed_at) {
    if (*claims->timestamp < *installed_signed_at)
      return std::unexpected(std::string("the update was signed before the one installed"));
    // Within one second only a signed version tells the two apart.
    if (*claims->timestamp == *installed_signed_at && !claims->version)
      return std::unexpected(
          std::string("the update was signed in the same second as the one installed and names no version"));
  }
  // A comment with only a version leaves the remembered time as it was, so later offers are still
  // measured against it.
  if (!claims->timestamp) return installed_signed_at;
  // The later of the two times is returned: installed 100 and offered 150 give 150; with nothing
  // installed, an offer signed at 90 gives 90.
  return std::max(*claims->timestamp, installed_signed_at.value_or(*claims->timestamp));
}

}  // namespace update_kit
