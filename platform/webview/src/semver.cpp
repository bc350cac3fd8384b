/*
 * Parses, prints and orders semantic versions of the form major.minor.patch, with an optional
 * "-pre-release" and an optional "+build" part. SemVer::parse first cuts build metadata at the
 * first '+'. It then cuts the pre-release at the first '-' of what remains, and checks the three
 * dotted core numbers with the helpers in the anonymous namespace. to_string puts the fields back
 * together in the same order. compare orders by the three numbers and then by pre-release
 * identifiers, so build metadata never affects ordering.
 */
#include "webview/semver.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace webview {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_number(std::string_view s, std::uint64_t& out) {
  // Leading zeros are refused, so "01" fails and "0" passes. from_chars then fails on values past
  // the uint64 range, such as "18446744073709551616".
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Always returns at least one part: "" gives {""} and "a..b" gives {"a", "", "b"}. Empty
// identifiers therefore show up as empty parts for callers to reject.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

bool valid_identifiers(std::string_view s, bool numeric_rule) {
  for (auto part : split_dots(s)) {
    if (part.empty()) return false;
    if (!std::all_of(part.begin(), part.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        }))
      return false;
    // numeric_rule is set only for pre-release text, so "01" is refused there but allowed in build
    // metadata. "0a" passes because it is not all digits.
    if (numeric_rule && is_digits(part) && part.size() > 1 && part.front() == '0') return false;
  }
  return true;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // If only a is empty, 1 <=> 0 gives greater, so "1.0.0" ranks above "1.0.0-alpha". If both are
  // empty the result is equal.
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // a release ranks above a pre-release
  auto pa = split_dots(a), pb = split_dots(b);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    const bool na = is_digits(pa[i]), nb = is_digits(pb[i]);
    if (na && nb) {
      // Numeric identifiers are compared by value. Leading zeros are already excluded, so a longer
      // string is a larger number, and equal lengths compare by text: "10" beats "9".
      if (pa[i].size() != pb[i].size()) return pa[i].size() <=> pb[i].size();
      if (auto c = pa[i].compare(pb[i]); c != 0) return c <=> 0;
    } else if (na != nb) {
      // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = pa[i].compare(pb[i]); c != 0) {
      return c <=> 0;
    }
  }
  // When all shared identifiers are equal, the longer list ranks higher: "alpha" < "alpha.1".
  return pa.size() <=> pb.size();
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  const auto fail = [&] { return std::unexpected("invalid semantic version \"" + std::string(text) + "\""); };
  SemVer v;
  std::string_view core = text;
  // '+' is split off first because build metadata may itself hold '-', as in "1.0.0+build-7".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build_metadata = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build_metadata, false)) return fail();
    core = core.substr(0, plus);
  }
  // Only the first '-' counts, so "1.0.0-rc-1" has the pre-release "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return fail();
    core = core.substr(0, dash);
  }
  auto parts = split_dots(core);
  if (parts.size() != 3 || !parse_number(parts[0], v.major) || !parse_number(parts[1], v.minor) ||
      !parse_number(parts[2], v.patch))
    return fail();
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build_metadata.empty()) s += "+" + build_metadata;
  return s;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace webview
