#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace webview {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // empty when absent
  std::string build_metadata;  // empty when absent

  static std::expected<SemVer, std::string> parse(std::string_view text);
  std::string to_string() const;

  // Precedence as semantic versioning defines it; build metadata is ignored.
  friend std::strong_ordering compare(const SemVer& a, const SemVer& b);
  friend bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace webview
