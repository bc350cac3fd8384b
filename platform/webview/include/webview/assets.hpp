#pragma once
// The app's own origin: asset providers and the request resolver.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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

// An open file whose content is sent as it is read, so that no file is held
// whole: the length is the one it had when it was opened.
class AssetFile {
 public:
  // Takes `fd`, an open regular file of `size` bytes.
  AssetFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  AssetFile(AssetFile&& other) noexcept;
  AssetFile& operator=(AssetFile&& other) noexcept;
  ~AssetFile();

  std::uint64_t size() const { return size_; }
  // Fills `into` from `offset` on, up to the length: the bytes read, or an
  // error when the file now ends before its length (never a short answer
  // passed off as whole).
  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const;

 private:
  int fd_;
  std::uint64_t size_;
};

// What an asset holds: its bytes, or a file to read them from.
using AssetBody = std::variant<std::vector<std::uint8_t>, AssetFile>;

std::uint64_t body_size(const AssetBody& body);
// The whole of `body`, or why it cannot be read.
std::expected<std::vector<std::uint8_t>, std::string> read_whole(const AssetBody& body);

// Answers requests for the app's own files. Implementations must be safe to
// call from several threads at once.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void prepare(AppHandle& app) = 0;
  // The complete content stored under `key` ("/" + path), or nothing.
  virtual std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const = 0;
  // The same content, possibly as a file to be read as it is sent. Pages are
  // always asked for whole.
  virtual std::optional<AssetBody> open_asset(std::string_view key) const {
    auto bytes = find_asset(key);
    if (!bytes) return std::nullopt;
    return AssetBody(std::move(*bytes));
  }
  virtual std::vector<StoredAsset> list_assets() const = 0;
  virtual std::vector<ContentDigest> digests_for_page(std::string_view key) const = 0;
};

struct ServedAsset {
  AssetBody body;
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

// Content type for a requested path, looking at the content (its first
// kSniffedBytes) when the extension does not tell.
inline constexpr std::size_t kSniffedBytes = 512;
std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> content);

}  // namespace webview
