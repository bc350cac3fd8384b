// Any request path of the app's own origin, with or without a content policy:
// the answer is always one of the table's files, and the provider is only
// ever asked for keys that stay inside the table's folder.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "webview/assets.hpp"

namespace {

using namespace webview;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A key a folder-backed provider can join to its folder without leaving it:
// "/" and components that are neither "." nor "..", hold no NUL and no
// backslash (which some systems take for a separator).
bool stays_inside(std::string_view key) {
  if (!key.starts_with('/')) return false;
  key.remove_prefix(1);
  for (;;) {
    const auto slash = key.find('/');
    const std::string_view part = key.substr(0, slash);
    if (part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
        part.find('\\') != std::string_view::npos)
      return false;
    if (slash == std::string_view::npos) return true;
    key.remove_prefix(slash + 1);
  }
}

class Table final : public AssetProvider {
 public:
  const std::map<std::string, std::string, std::less<>> files{
      {"/index.html", "<!doctype html><title>start</title>"},
      {"/settings.html", "<!doctype html><title>settings</title>"},
      {"/auth/login.html", "<!doctype html><title>login</title>"},
      {"/docs/index.html", "<!doctype html><title>docs</title>"},
      {"/_next/static/chunks/app/(dashboard)/layout-1412e7b2c271d34b.js", "export {};"},
      {"/_next/static/css/0f1bdbf339c4c7b9.css", "body{}"},
      {"/manifest.json", "{}"},
      {"/.well-known/apple-app-site-association", "{}"},
      {"/caf\xC3\xA9.txt", "caf\xC3\xA9"},
  };

  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override {
    if (!stays_inside(key)) fail("the provider was asked for a key outside its folder", key);
    const auto file = files.find(key);
    if (file == files.end()) return std::nullopt;
    return std::vector<std::uint8_t>(file->second.begin(), file->second.end());
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override {
    return {{DigestKind::Script, "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const Table table;
  const std::optional<std::string> csp =
      data[0] % 2 ? std::optional<std::string>("default-src 'self'; script-src 'self'") : std::nullopt;
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto served = serve_app_request(table, path, csp);
  if (!served) fail("a request was not answered although the start page is there", served.error());
  const auto file = table.files.find(served->key);
  if (file == table.files.end()) fail("the answer's key is not one of the table's", served->key);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(served->body);
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != file->second)
    fail("the answer is not the file stored under its key", served->key);
  if (served->mime_type.empty()) fail("the answer has no content type", path);
  if (served->content_security_policy.has_value() != (csp && served->key.ends_with(".html")))
    fail("a policy was set where none belongs, or is missing on a page", served->key);
  return 0;
}
