/*
 * Turns a window's configured url into the address it opens, and recognises addresses of the app
 * scheme. Both rely on scheme_of, which accepts text before the first colon only if it starts with
 * a letter and continues with letters, digits, '+', '-' or '.'.
 */
#include "app_origin.hpp"

#include <algorithm>
#include <cctype>

namespace webview::gtk {
namespace {

// The scheme of an absolute URL, or empty: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
std::string_view scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  // No colon, or a leading colon as in ":x", means no scheme.
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = uri.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  return valid ? scheme : std::string_view();
}

}  // namespace

std::string page_address(std::string_view url) {
  if (!scheme_of(url).empty()) return std::string(url);
  while (url.starts_with('/')) url.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(url);
}

bool is_app_address(std::string_view uri) {
  const std::string_view scheme = scheme_of(uri);
  // Only the URI side is lowered, so this relies on kAppScheme being lowercase. With it, "APP:x"
  // matches.
  return scheme.size() == kAppScheme.size() &&
         std::equal(scheme.begin(), scheme.end(), kAppScheme.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace webview::gtk
