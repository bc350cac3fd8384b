/*
 * Builds update-server addresses. It names this build's operating system and processor, and it
 * fills the {{target}}, {{arch}} and {{current_version}} tokens of a configured endpoint, whether
 * written in plain braces or percent-encoded in upper or lower case.
 */
#include "endpoint.hpp"

#include <array>
#include <utility>

namespace webview::plugins::updater {
namespace {

void replace_all(std::string& text, std::string_view token, std::string_view value) {
  // The next search starts after the inserted value, so a value that itself contains the token is
  // not expanded again.
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

}  // namespace

std::string_view target_os() {
#if defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

std::string_view target_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#else
#error "no update target name for this processor"
#endif
}

std::string expand_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                            std::string_view current_version) {
  std::string url(endpoint);
  const std::array<std::pair<std::string_view, std::string_view>, 3> tokens{
      {{"target", target}, {"arch", arch}, {"current_version", current_version}}};
  for (const auto& [name, value] : tokens) {
    const std::string n(name);
    // Example: for "arch", the forms {{arch}}, %7B%7Barch%7D%7D and %7b%7barch%7d%7d each become
    // "x86_64"; a mixed-case encoding such as %7B%7b is left as it stands.
    for (const std::string& form : {"{{" + n + "}}", "%7B%7B" + n + "%7D%7D", "%7b%7b" + n + "%7d%7d"})
      replace_all(url, form, value);
  }
  return url;
}

}  // namespace webview::plugins::updater
