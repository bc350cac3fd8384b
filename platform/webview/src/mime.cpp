#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "webview/assets.hpp"

namespace webview {
namespace {

// Extensions are matched in lowercase against this table of 24 entries; the first match wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kByExtension{{
    {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
    {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
    {"map", "application/json"},  {"txt", "text/plain"},         {"xml", "application/xml"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},          {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"}, {"avif", "image/avif"}, {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"otf", "font/otf"},           {"ttf", "font/ttf"},
    {"wasm", "application/wasm"}, {"webmanifest", "application/manifest+json"}, {"pdf", "application/pdf"},
}};

// Only the text side is lowered, so the prefix must already be lowercase: "<!DOCTYPE HTML" matches
// "<!doctype html".
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

std::string sniff(std::span<const std::uint8_t> content) {
  std::string_view text(reinterpret_cast<const char*>(content.data()), std::min(content.size(), kSniffedBytes));
  // A UTF-8 byte order mark and leading whitespace are skipped before the checks.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos) {
    text.remove_prefix(first);
    if (starts_with_ci(text, "<!doctype html") || starts_with_ci(text, "<html")) return "text/html";
    // Only the first character is checked, so any text starting with '{' or '[' counts as JSON.
    if (text.front() == '{' || text.front() == '[') return "application/json";
  }
  return "application/octet-stream";
}

}  // namespace

std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> content) {
  const auto slash = path.find_last_of("/\\");
  // Only the last path component is looked at, so a dot in a folder name, as in "v1.2/readme", is
  // not taken as an extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name ending in '.' has no extension and is sniffed; "photo.JPG" lowers to "jpg" and gives
  // image/jpeg.
  if (dot != std::string_view::npos && dot + 1 < name.size()) {
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [known, type] : kByExtension)
      if (known == ext) return std::string(type);
  }
  return sniff(content);
}

}  // namespace webview
