// What the update servers answer: the first byte picks the status, the rest
// is the body, read by both updaters and, split at its first two line breaks,
// as three semantic versions. An offer is always newer than the version in
// use; a version reads back from its own text; precedence is a total order
// that ignores build metadata only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "manifest.hpp"
#include "release.hpp"

namespace {

using webview::SemVer;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_round_trip(const SemVer& version, const char* whose) {
  const std::string text = version.to_string();
  const auto again = SemVer::parse(text);
  if (!again || *again != version) fail(whose, text);
}

std::strong_ordering reversed(std::strong_ordering order) { return 0 <=> order; }

void check_versions(std::string_view body) {
  std::vector<SemVer> versions;
  for (int i = 0; i < 3; ++i) {
    const auto end = body.find('\n');
    const std::string_view text = body.substr(0, end);
    if (auto version = SemVer::parse(text)) {
      // Only canonical texts are versions, so the text is its own writing.
      if (version->to_string() != text) fail("a version is not written as it was read", text);
      versions.push_back(std::move(*version));
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  for (const SemVer& a : versions) {
    for (const SemVer& b : versions) {
      const auto order = compare(a, b);
      if (compare(b, a) != reversed(order)) fail("precedence is not antisymmetric", a.to_string() + " " + b.to_string());
      const bool same_but_build = a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
                                  a.pre_release == b.pre_release;
      if ((order == 0) != same_but_build) fail("equal precedence is not equality without build metadata", a.to_string() + " " + b.to_string());
      for (const SemVer& c : versions) {
        if (order < 0 && compare(b, c) < 0 && !(compare(a, c) < 0))
          fail("precedence is not transitive", a.to_string() + " " + b.to_string() + " " + c.to_string());
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const SemVer current = *SemVer::parse("1.4.1");
  static constexpr long kStatuses[] = {200, 204, 200, 404};
  const update_kit::Answer answer{kStatuses[data[0] % 4], std::string(reinterpret_cast<const char*>(data + 1), size - 1)};

  if (const auto release = webview::plugins::updater::read_release(answer, "linux-x86_64", current);
      release && *release) {
    if (!(current < (*release)->version)) fail("an offer is not newer than the version in use", answer.body);
    check_round_trip((*release)->version, "an offered version does not read back");
  }
  if (const auto manifest = webview::plugins::ota_updater::read_manifest(answer); manifest && *manifest)
    check_round_trip((*manifest)->version, "an over-the-air version does not read back");
  check_versions(answer.body);
  return 0;
}
