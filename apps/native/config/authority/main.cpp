// Build step: resolves the capability list against the permission manifests
// and writes the result as C++ source.
//   tv_command_authority_gen <output.cpp> <windows|linux|macos>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "config/authority/emit_authority.hpp"
#include "config/authority/share_capability.hpp"
#include "config/capabilities.hpp"
#include "webview/manifests.hpp"
#include "webview/resolve_authority.hpp"

namespace {

// Writes the whole line to standard error with a single unbuffered write call and returns exit
// status 1.
int fail(const std::string& message) {
  const std::string line = "tv_command_authority_gen: " + message + "\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  return 1;
}

// Only the three lowercase names listed in the usage line are accepted; anything else gives an
// error naming the value.
std::expected<webview::acl::Platform, std::string> platform_named(std::string_view name) {
  if (name == "windows") return webview::acl::Platform::Windows;
  if (name == "linux") return webview::acl::Platform::Linux;
  if (name == "macos") return webview::acl::Platform::MacOS;
  return std::unexpected("unknown target platform " + std::string(name));
}

// Leaves an unchanged file alone so what depends on it is not rebuilt.
bool write_if_changed(const std::string& path, const std::string& text) {
  // A missing file fails to open and falls through to writing, while a matching one keeps its
  // modification time.
  std::ifstream existing(path, std::ios::binary);
  if (existing && std::string(std::istreambuf_iterator<char>(existing), {}) == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

int run(int argc, char** argv) {
  if (argc != 3) return fail("usage: tv_command_authority_gen <output.cpp> <windows|linux|macos>");
  auto target = platform_named(argv[2]);
  if (!target) return fail(target.error());
  const auto capabilities = tessavondri::build_capabilities();
  // The list names "share" only by identifier, and share_capability supplies the capability behind
  // that name.
  const webview::acl::Capability referenced[] = {tessavondri::share_capability()};
  // The authority is resolved for the platform given on the command line, which need not be the
  // one this tool runs on.
  auto authority =
      webview::acl::resolve_authority(capabilities, referenced, webview::manifests::manifest_map(), *target);
  if (!authority) return fail(authority.error());
  auto source = tessavondri::emit_authority_source(*authority);
  if (!source) return fail(source.error());
  if (!write_if_changed(argv[1], *source)) return fail(std::string("cannot write ") + argv[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Building the capabilities can throw on a bad built-in value; the catch turns that into the
  // same one-line failure and exit status 1.
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
