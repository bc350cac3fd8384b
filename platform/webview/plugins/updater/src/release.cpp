/*
 * Parses the update server's answer into a Release. Status 204, or a version not newer than the
 * running one, means no update; other statuses and malformed JSON are errors. The package address
 * and signature come from the platform's entry when `platforms` is present, and from the top level
 * otherwise.
 */
#include "release.hpp"

#include "webview/json.hpp"

namespace webview::plugins::updater {
namespace {

std::optional<std::string> text_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<Release>, std::string> read_release(const update_kit::Answer& answer,
                                                                std::string_view platform, const SemVer& current) {
  if (answer.status == 204) return std::nullopt;
  if (answer.status != 200)
    return std::unexpected("the update server answered with HTTP status " + std::to_string(answer.status));
  const Json json = Json::parse(answer.body, nullptr, false);
  if (!json.is_object()) return std::unexpected(std::string("the update server's answer is not a JSON object"));

  const auto version_text = text_member(json, "version");
  if (!version_text) return std::unexpected(std::string("the update server's answer has no version"));
  auto version = SemVer::parse(*version_text);
  if (!version) return std::unexpected("the update server's version is not a semantic version: " + *version_text);
  // The version is checked before the platform lookup, so an answer that is not newer gives
  // nothing even if it lacks this platform's package; an equal version also gives nothing.
  if (!(current < *version)) return std::nullopt;

  const Json* package = &json;
  // Once `platforms` exists, there is no fallback to a top-level url. For example, platforms
  // holding only "windows-x86_64" is an error for "linux-x86_64".
  if (auto platforms = json.find("platforms"); platforms != json.end()) {
    auto entry = platforms->is_object() ? platforms->find(platform) : platforms->end();
    if (!platforms->is_object() || entry == platforms->end() || !entry->is_object())
      return std::unexpected("the update server has no package for " + std::string(platform));
    package = &*entry;
  }
  // notes and pub_date are optional and are dropped when they are not strings.
  Release release{*version, text_member(json, "notes"), text_member(json, "pub_date"), {}, {}};
  auto url = text_member(*package, "url");
  if (!url) return std::unexpected(std::string("the update server's answer has no package address"));
  auto signature = text_member(*package, "signature");
  if (!signature) return std::unexpected(std::string("the update server's answer has no package signature"));
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  return release;
}

}  // namespace webview::plugins::updater
