/*
 * Turns the server's answer to a manifest request into a Manifest. Status 204 means there is no
 * update, and any status other than 200 is an error. A 200 body must be a JSON object with a
 * semantic version string and a signature string; the signature is kept as text and decoded later.
 */
#include "manifest.hpp"

#include "webview/json.hpp"

namespace webview::plugins::ota_updater {

std::expected<std::optional<Manifest>, std::string> read_manifest(const update_kit::Answer& answer) {
  if (answer.status == 204) return std::nullopt;
  if (answer.status != 200)
    return std::unexpected("the update server answered with HTTP status " + std::to_string(answer.status));
  const Json json = Json::parse(answer.body, nullptr, false);
  if (!json.is_object()) return std::unexpected(std::string("the over-the-air manifest is not a JSON object"));
  auto version = json.find("version");
  if (version == json.end() || !version->is_string())
    return std::unexpected(std::string("the over-the-air manifest has no version"));
  auto parsed = SemVer::parse(version->get<std::string>());
  // The error quotes the text that failed to parse.
  if (!parsed)
    return std::unexpected("the over-the-air manifest's version is not a semantic version: " +
                           version->get<std::string>());
  auto signature = json.find("signature");
  if (signature == json.end() || !signature->is_string())
    return std::unexpected(std::string("the over-the-air manifest has no signature"));
  return Manifest{std::move(*parsed), signature->get<std::string>()};
}

}  // namespace webview::plugins::ota_updater
