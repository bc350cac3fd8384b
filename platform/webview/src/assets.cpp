/*
 * Maps a request path on the app scheme to an embedded asset. The path is percent-decoded,
 * repaired to UTF-8 and normalised into a key, then a short list of candidate keys is tried in
 * order against the provider until one exists. Pages ending in .html get their text repaired and,
 * when a policy is configured, a Content-Security-Policy extended with that page's script and
 * style digests. Other assets keep the body form the provider opened, typed by extension or by
 * sniffing their first bytes.
 */
#include <algorithm>
#include <array>

#include "webview/assets.hpp"
#include "webview/utf8.hpp"

namespace webview {
namespace {

// Returns -1 for anything but a hex digit, so the caller can leave a bad escape as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes that do not form a byte stay as written.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Needs two characters after the '%': "%41" becomes "A", while a trailing "%4" stays as text.
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// The normalised form of a decoded path, used as the provider's lookup key.
struct Key {
  std::string text;
  bool escapes = false;  // holds "." or ".." components
};

// Splits on both slashes and backslashes and drops empty parts, so "a//b\c" gives "/a/b/c" and an
// empty path gives "/"; a part that is "." or ".." or holds a NUL marks the key as escaping.
Key key_for(std::string_view path) {
  Key key;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto sep = rest.find_first_of("/\\");
    const auto part = rest.substr(0, sep);
    if (!part.empty()) {
      if (part == "." || part == ".." || part.find('\0') != std::string_view::npos) key.escapes = true;
      key.text += '/';
      key.text += part;
    }
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  if (key.text.empty()) key.text = "/";
  return key;
}

// Adds each digest to the script-src or style-src directive, creating the directive when the
// policy has none. With a script digest D, "default-src 'self'; script-src 'self'" becomes
// "default-src 'self'; script-src 'self' D".
std::string with_digests(std::string_view policy, const std::vector<ContentDigest>& digests) {
  std::string scripts, styles;
  for (const auto& d : digests) (d.kind == DigestKind::Script ? scripts : styles) += " " + std::string(d.text);
  std::string out;
  bool saw_script = false, saw_style = false;
  std::string_view rest = policy;
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string directive(rest.substr(0, semi));
    const auto first = directive.find_first_not_of(' ');
    // The directive name is its first word after leading spaces; an all-space directive has an
    // empty name and is kept unchanged.
    const std::string_view name = first == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(directive).substr(first, directive.find(' ', first) - first);
    if (name == "script-src") directive += scripts, saw_script = true;
    if (name == "style-src") directive += styles, saw_style = true;
    // Empty pieces, such as after a trailing ';', are dropped; kept ones are rejoined with ';' and
    // keep their own leading space.
    if (!directive.empty()) out += (out.empty() ? "" : ";") + directive;
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  if (!saw_script && !scripts.empty()) out += (out.empty() ? "" : "; ") + std::string("script-src") + scripts;
  if (!saw_style && !styles.empty()) out += (out.empty() ? "" : "; ") + std::string("style-src") + styles;
  return out;
}

// Pages are read whole: they are served as repaired UTF-8 text with the
// digests of what they hold. Other files may come as files, read as sent.
std::expected<std::optional<ServedAsset>, std::string> serve_candidate(const AssetProvider& provider,
                                                                       const std::string& candidate,
                                                                       std::string_view decoded,
                                                                       const std::optional<std::string>& csp) {
  ServedAsset served;
  served.key = candidate;
  if (candidate.ends_with(".html")) {
    auto bytes = provider.find_asset(candidate);
    // A missing key yields an empty result so the caller tries its next candidate; only a failed
    // file read is an error.
    if (!bytes) return std::nullopt;
    const std::string text = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    bytes->assign(text.begin(), text.end());
    if (csp) served.content_security_policy = with_digests(*csp, provider.digests_for_page(candidate));
    // The type is judged from the requested path, not the candidate, so a request for "docs"
    // answered by "/docs.html" has its type sniffed from the content.
    served.mime_type = mime_type_for(decoded, *bytes);
    served.body = std::move(*bytes);
    return served;
  }
  auto body = provider.open_asset(candidate);
  if (!body) return std::nullopt;
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*body)) {
    served.mime_type = mime_type_for(decoded, *bytes);
  } else {
    const auto& file = std::get<AssetFile>(*body);
    // Only the first kSniffedBytes are read for sniffing; the body itself stays a file.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kSniffedBytes)));
    auto read = file.read_at(0, head);
    if (!read) return std::unexpected("the file " + candidate + " cannot be served: " + read.error());
    served.mime_type = mime_type_for(decoded, head);
  }
  served.body = std::move(*body);
  return served;
}

}  // namespace

std::expected<ServedAsset, std::string> serve_app_request(const AssetProvider& provider,
                                                          std::string_view path,
                                                          const std::optional<std::string>& csp) {
  // The trailing slash is removed first, so "/docs/" and "/docs" search the same candidates.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = to_valid_utf8(percent_decode(path));
  // An empty path asks for the start page.
  if (decoded.empty()) decoded = "index.html";
  else if (decoded.front() == '/') decoded.erase(0, 1);
  const Key key = key_for(decoded);

  std::vector<std::string> candidates;
  // A key that names "." or ".." is never asked for, so no provider can be led
  // out of its folder; such a request gets the start page.
  if (!key.escapes) candidates = {key.text, key.text + ".html", key.text + "/index.html"};
  // The start page is the last resort for every request: "/docs" tries "/docs", "/docs.html",
  // "/docs/index.html" and then "/index.html".
  candidates.emplace_back("/index.html");

  for (const auto& candidate : candidates) {
    auto served = serve_candidate(provider, candidate, decoded, csp);
    // A read failure stops the search at once; only a missing candidate moves on to the next.
    if (!served) return std::unexpected(std::move(served.error()));
    if (*served) return std::move(**served);
  }
  return std::unexpected("asset not found: " + key.text);
}

}  // namespace webview
