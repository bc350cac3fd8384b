/*
 * Keeps the last installed version and its signature's signing time as installed.json in the given
 * folder, and turns that record into the signing time a newly offered package must not precede.
 */
#include "installed_record.hpp"

#include <fstream>
#include <sstream>

#include "system/file_replace.hpp"
#include "webview/json.hpp"

namespace webview::plugins::updater {
namespace {

constexpr const char* kRecordName = "installed.json";

}  // namespace

std::optional<InstalledRecord> read_installed(const std::filesystem::path& folder) {
  std::ifstream in(folder / kRecordName);
  std::stringstream text;
  text << in.rdbuf();
  const Json json = Json::parse(text.str(), nullptr, false);
  // A missing or unreadable file leaves the text empty, which parses without exceptions into a
  // discarded value and so gives nothing, as does a record without a string version.
  if (!json.is_object() || !json.contains("version") || !json["version"].is_string()) return std::nullopt;
  auto version = SemVer::parse(json["version"].get<std::string>());
  if (!version) return std::nullopt;
  InstalledRecord record{std::move(*version), std::nullopt};
  // A missing or non-integer signed_at keeps the version but leaves the time unset, which
  // replay_bound turns into no bound.
  if (auto signed_at = json.find("signed_at"); signed_at != json.end() && signed_at->is_number_integer())
    record.signed_at = signed_at->get<std::int64_t>();
  return record;
}

std::expected<void, std::string> write_installed(const std::filesystem::path& folder, const InstalledRecord& record) {
  Json json{{"version", record.version.to_string()}};
  if (record.signed_at) json["signed_at"] = *record.signed_at;
  if (auto ok = sys::replace_file_contents(folder / kRecordName, json.dump()); !ok)
    return std::unexpected("the update could not be recorded: " + ok.error());
  return {};
}

std::optional<std::int64_t> replay_bound(const std::optional<InstalledRecord>& record, const SemVer& running) {
  if (!record || !record->signed_at) return std::nullopt;
  // Example: a record of 1.5.0 signed at 1000 gives 999 while 1.4.1 runs, and 1000 once 1.5.0 or
  // later runs.
  if (running < record->version) return *record->signed_at - 1;
  return record->signed_at;
}

}  // namespace webview::plugins::updater
