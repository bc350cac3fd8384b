/*
 * The Windows form of load_system_library. A bare ASCII file name is widened and loaded only from
 * the system folder, then wrapped in a WindowsLibrary that finds procedures and frees the module
 * when destroyed.
 */
#include <string>

#include "system/system_library.hpp"

// The three kernel32 functions this needs, declared here rather than pulling
// in the whole Windows header set.
extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryExW(const wchar_t* file_name, void* reserved, unsigned long flags);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) unsigned long __stdcall GetLastError();
}

namespace sys {
namespace {

// The LoadLibraryExW flag that limits the search to the System32 folder, so a same-named file
// beside the program or on the PATH is not picked up.
constexpr unsigned long kLoadLibrarySearchSystem32 = 0x00000800;

class WindowsLibrary final : public SystemLibrary {
 public:
  explicit WindowsLibrary(void* module) : module_(module) {}
  ~WindowsLibrary() override { FreeLibrary(module_); }
  WindowsLibrary(const WindowsLibrary&) = delete;
  WindowsLibrary& operator=(const WindowsLibrary&) = delete;

  void* find_symbol(const char* name) const override { return GetProcAddress(module_, name); }

 private:
  void* module_;
};

// Library names are ASCII file names; anything else is refused rather than
// guessed at.
bool widen_bare_file_name(std::string_view name, std::wstring& wide) {
  // Each byte becomes one wide character, so "kernel32.dll" widens unchanged. Slashes,
  // backslashes, a drive or stream colon, NUL and bytes from 0x80 up are refused. `wide` is
  // appended to, so callers must pass it empty.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte >= 0x80 || c == '/' || c == '\\' || c == ':') return false;
    wide.push_back(static_cast<wchar_t>(byte));
  }
  return true;
}

}  // namespace

std::expected<std::unique_ptr<SystemLibrary>, std::string> load_system_library(std::string_view file_name) {
  std::wstring wide;
  if (!widen_bare_file_name(file_name, wide))
    return std::unexpected("not a library file name: " + std::string(file_name));
  void* module = LoadLibraryExW(wide.c_str(), nullptr, kLoadLibrarySearchSystem32);
  if (!module)
    return std::unexpected("cannot load " + std::string(file_name) + " (error " + std::to_string(GetLastError()) + ")");
  return std::make_unique<WindowsLibrary>(module);
}

}  // namespace sys
