#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace webview {

// An absolute URL, parsed and normalised by libcurl's URL parser.
struct Url {
  std::string text;  // normalised form
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;

  static std::expected<Url, std::string> parse(std::string_view text);
};

}  // namespace webview
