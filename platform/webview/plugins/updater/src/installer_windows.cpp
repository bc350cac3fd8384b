/*
 * Starts the downloaded NSIS installer silently as a separate process and asks the app to exit so
 * that the installer can replace the program; nothing is staged, so there is nothing to clean up.
 */
#include <windows.h>

#include "installer.hpp"

namespace webview::plugins::updater {

std::string_view package_file_name() { return "setup.exe"; }

// The installer replaces the program in place; nothing is staged beside it.
void remove_abandoned_install(const std::filesystem::path&) {}

std::expected<AfterInstall, std::string> install_package(const std::filesystem::path& package,
                                                         const std::filesystem::path&,
                                                         const update_kit::UnpackLimits&) {
  // The path is quoted so that spaces in it survive, and /S is NSIS's silent switch; the buffer is
  // passed writable because CreateProcessW may modify its command line.
  std::wstring command = L"\"" + package.wstring() + L"\" /S";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return std::unexpected(std::string("the installer could not be started"));
  // The installer is not waited for, so success means only that it started.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return AfterInstall::ExitApp;
}

}  // namespace webview::plugins::updater
