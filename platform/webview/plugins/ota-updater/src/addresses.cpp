/*
 * Reads the ota-updater settings from JSON and builds the two server addresses from them.
 * read_settings requires appSlug, orgSlug and cdnHost as nonempty strings and takes channel and
 * pubkey only when present. check_address and download_address both join the origin, the org and
 * app slugs and the same channel query. Only the channel is percent-escaped; the host, slugs and
 * version go into the address as they are.
 */
#include "addresses.hpp"

#include <cctype>

namespace webview::plugins::ota_updater {
namespace {

// The channel comes from the page too; anything but unreserved characters
// is escaped so that it stays one query value.
std::string query_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Letters, digits and "-._~" pass through; every other byte becomes "%" plus two uppercase hex
    // digits, so "beta 2" becomes "beta%202".
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High four bits first, then low four: a space (0x20) gives "2" then "0".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string channel_query(const std::optional<std::string>& channel) {
  // No channel gives "?channel=over-the-air"; channel "beta" gives "?channel=over-the-air-beta".
  return "?channel=over-the-air" + (channel ? "-" + query_escape(*channel) : std::string());
}

std::string origin(const Settings& settings, bool plain_http) {
  return (plain_http ? "http://" : "https://") + settings.cdn_host;
}

std::optional<std::string> text(const Json& settings, const char* key) {
  auto it = settings.find(key);
  // A missing key, a non-string value and an empty string all read as absent, which is why an
  // empty channel counts as none.
  if (it == settings.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<Settings, std::string> read_settings(const Json& json) {
  if (!json.is_object()) return std::unexpected(std::string("plugins.ota-updater is not configured"));
  Settings settings;
  for (auto [key, member] : {std::pair{"appSlug", &settings.app_slug}, std::pair{"orgSlug", &settings.org_slug},
                             std::pair{"cdnHost", &settings.cdn_host}}) {
    auto value = text(json, key);
    // The keys are checked in the order appSlug, orgSlug, cdnHost, and only the first missing one
    // is named.
    if (!value) return std::unexpected("plugins.ota-updater has no " + std::string(key));
    *member = std::move(*value);
  }
  settings.channel = text(json, "channel");
  settings.pubkey = text(json, "pubkey");
  return settings;
}

std::string check_address(const Settings& settings, std::string_view current_version,
                          const std::optional<std::string>& channel, bool plain_http) {
  return origin(settings, plain_http) + "/update/" + settings.org_slug + "/" + settings.app_slug + "/manifest/" +
         std::string(current_version) + channel_query(channel);
}

std::string download_address(const Settings& settings, const std::optional<std::string>& channel, bool plain_http) {
  return origin(settings, plain_http) + "/download/" + settings.org_slug + "/" + settings.app_slug +
         "/latest/ota-dist.tar.gz" + channel_query(channel);
}

}  // namespace webview::plugins::ota_updater
