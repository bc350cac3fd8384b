#pragma once
// The app's own origin: asset providers and the request resolver.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

class AppHandle;

enum class DigestKind : std::uint8_t { Script = 0, Style = 1 };

struct ContentDigest {
  DigestKind kind;
  std::string_view text;  // "'sha256-<base64>'"
};

struct StoredAsset {
  std::string_view path;
  std::span<const std::uint8_t> stored;  // as stored (compressed for the table)
};

// Answers requests for the app's own files. Implementations must be safe to
// call from several threads at once.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void prepare(AppHandle& app) = 0;
  // The complete content stored under `key` ("/" + path), or nothing.
  virtual std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const = 0;
  virtual std::vector<StoredAsset> list_assets() const = 0;
  virtual std::vector<ContentDigest> digests_for_page(std::string_view key) const = 0;
};

struct ServedAsset {
  std::vector<std::uint8_t> bytes;
  std::string key;        // the key that answered
  std::string mime_type;  // from the requested path and the content
  // Set for pages when a content-security policy is configured.
  std::optional<std::string> content_security_policy;
};

// Resolves a request path of the app's origin against `provider`, with the
// fallbacks ".html", "/index.html" and finally "/index.html". `csp` is the
// configured content-security policy, if any.
std::expected<ServedAsset, std::string> serve_app_request(const AssetProvider& provider,
                                                          std::string_view path,
                                                          const std::optional<std::string>& csp);

// Content type for a requested path, looking at the content when the
// extension does not tell.
std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> content);

}  // namespace webview
