/*
 * Finds per-user folders from the XDG variables, falling back to paths under the home folder. Any
 * variable that is unset or not absolute is passed over.
 */
#include "system/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace sys {
namespace {

std::expected<std::filesystem::path, std::string> home_dir() {
  // HOME counts only when absolute; otherwise the password entry's home is tried.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
    return std::filesystem::path(entry->pw_dir);
  return std::unexpected(std::string("the home folder is unknown"));
}

std::expected<std::filesystem::path, std::string> xdg_data_home() {
  // A relative XDG path is invalid and must be ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::filesystem::path(data);
  auto home = home_dir();
  if (!home) return home;
  return *home / ".local" / "share";
}

std::expected<std::filesystem::path, std::string> xdg_cache_home() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::filesystem::path(cache);
  auto home = home_dir();
  if (!home) return home;
  return *home / ".cache";
}

}  // namespace

// Both roaming and local resolve to the same XDG data home.
std::expected<std::filesystem::path, std::string> roaming_app_data_dir() { return xdg_data_home(); }

std::expected<std::filesystem::path, std::string> local_app_data_dir() { return xdg_data_home(); }

std::expected<std::filesystem::path, std::string> user_temp_dir() {
  // A relative TMPDIR is ignored and the cache home, such as $HOME/.cache, is used instead.
  if (const char* temp = std::getenv("TMPDIR"); temp && *temp == '/') return std::filesystem::path(temp);
  return xdg_cache_home();
}

}  // namespace sys
