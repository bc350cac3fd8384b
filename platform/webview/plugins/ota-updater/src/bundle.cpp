/*
 * Serves files from an installed bundle and reads and writes its release.json. open_bundle accepts
 * a release only when its record parses, names this native version and has a valid semantic
 * version, and it holds the files folder open as a descriptor. Bundle::open resolves every key
 * against that descriptor with openat2, so no lookup leaves the folder. Bundle::read builds on
 * open and checks the size before reading the whole file. write_release_record writes the record
 * that open_bundle later checks.
 */
#include "bundle.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "webview/json.hpp"

namespace webview::plugins::ota_updater {
namespace fs = std::filesystem;

namespace {

// "/index.html" and "//index.html" both become "index.html".
std::string_view relative(std::string_view key) {
  while (key.starts_with('/')) key.remove_prefix(1);
  return key;
}

std::string cannot_read(std::string_view key) { return "the bundle's file " + std::string(relative(key)) + " cannot be read: "; }

}  // namespace

std::expected<std::optional<AssetFile>, std::string> Bundle::open(std::string_view key) const {
  const std::string path(relative(key));
  // A key of "" or only slashes would name the folder itself, so it is treated as absent.
  if (path.empty()) return std::nullopt;
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC;
  // RESOLVE_BENEATH refuses absolute paths, ".." and symlinks that lead out of the folder;
  // RESOLVE_NO_MAGICLINKS refuses /proc-style links.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  update_kit::UniqueFd fd(static_cast<int>(syscall(SYS_openat2, files.get(), path.c_str(), &how, sizeof how)));
  if (!fd) {
    const int error = errno;
    // Absent, or a path that would leave the folder: not the bundle's file.
    if (error == ENOENT || error == ENOTDIR || error == EXDEV || error == ELOOP || error == ENAMETOOLONG)
      return std::nullopt;
    return std::unexpected(cannot_read(path) + std::strerror(error));
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    const int error = errno;
    return std::unexpected(cannot_read(path) + std::strerror(error));
  }
  // A folder or other non-regular file counts as absent, not as an error.
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return AssetFile(fd.release(), static_cast<std::uint64_t>(st.st_size));
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> Bundle::read(std::string_view key,
                                                                                   std::uint64_t max_bytes) const {
  auto file = open(key);
  if (!file) return std::unexpected(file.error());
  if (!*file) return std::nullopt;
  // The size from fstat is checked before any bytes are read; going over it is an error, not an
  // absence, so the provider sets the bundle aside.
  if ((*file)->size() > max_bytes)
    return std::unexpected(cannot_read(key) + "it is larger than the limit of " + std::to_string(max_bytes) + " bytes");
  auto bytes = read_whole(std::move(**file));
  if (!bytes) return std::unexpected(cannot_read(key) + bytes.error());
  return std::move(*bytes);
}

std::expected<std::shared_ptr<const Bundle>, std::string> open_bundle(const fs::path& release,
                                                                      const SemVer& native_version) {
  std::ifstream in(release / "release.json");
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions: a missing or unreadable record gives empty text and a discarded
  // value, which fails the object check below.
  const Json record = Json::parse(text.str(), nullptr, false);
  if (!record.is_object() || !record.contains("version") || !record["version"].is_string() ||
      record.value("native_version", std::string()) != native_version.to_string())
    return std::unexpected("the bundle in " + release.string() + " is not one for this program");
  auto version = SemVer::parse(record["version"].get<std::string>());
  if (!version) return std::unexpected("the bundle in " + release.string() + " has no valid version");
  auto bundle = std::make_shared<Bundle>();
  bundle->version = std::move(*version);
  // signed_at is optional; a missing or non-integer value leaves it unset.
  if (auto signed_at = record.find("signed_at"); signed_at != record.end() && signed_at->is_number_integer())
    bundle->signed_at = signed_at->get<std::int64_t>();
  bundle->release = release;
  // O_NOFOLLOW refuses a "files" entry that is a symlink.
  bundle->files = update_kit::UniqueFd(open((release / "files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!bundle->files) return std::unexpected("the bundle in " + release.string() + " has no files");
  return bundle;
}

std::expected<void, std::string> write_release_record(const fs::path& release, const ReleaseRecord& record) {
  Json json{{"version", record.version.to_string()}, {"native_version", record.native_version.to_string()}};
  if (record.signed_at) json["signed_at"] = *record.signed_at;
  std::ofstream out(release / "release.json", std::ios::trunc);
  out << json.dump();
  out.close();
  // Closing before the check makes a failed flush show up in the stream state.
  if (!out) return std::unexpected(std::string("the update could not be written to disk"));
  return {};
}

}  // namespace webview::plugins::ota_updater
