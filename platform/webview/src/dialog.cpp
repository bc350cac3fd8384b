/*
 * Converts between filesystem paths and the location strings a file dialog uses. from_path stores
 * the path text unchanged; to_path accepts an absolute path, or a file URI on the local host whose
 * text it percent-decodes.
 */
#include "webview/dialog.hpp"

#include <curl/curl.h>

namespace webview {

DialogLocation DialogLocation::from_path(const std::filesystem::path& path) {
  return DialogLocation{path.string()};
}

std::expected<std::filesystem::path, std::string> DialogLocation::to_path() const {
  // An absolute path is taken verbatim, with no percent-decoding.
  if (!uri.empty() && uri.front() == '/') return std::filesystem::path(uri);
  constexpr std::string_view kFileScheme = "file://";
  if (!uri.starts_with(kFileScheme))
    return std::unexpected("the chosen location is not a file path: " + uri);
  std::string_view rest = std::string_view(uri).substr(kFileScheme.size());
  // Only the local host names a local file.
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/')
    return std::unexpected("the chosen location is not a file path: " + uri);
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, rest.data(), static_cast<int>(rest.size()), &length);
  if (!decoded) return std::unexpected("the chosen location is not a file path: " + uri);
  std::string path(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  // A decoded "%00" would cut the path short, so it is refused.
  if (path.find('\0') != std::string::npos)
    return std::unexpected("the chosen location is not a file path: " + uri);
  return std::filesystem::path(path);
}

}  // namespace webview
