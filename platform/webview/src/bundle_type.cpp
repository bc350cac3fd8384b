#include "webview/bundle_type.hpp"

#ifndef TV_BUNDLE_TYPE
#error "TV_BUNDLE_TYPE must name the installer kind"
#endif

namespace webview {
namespace {

// Lives in a section of its own so the installer build can rewrite the three
// bytes in the program file.
[[gnu::section(".tv_bundle_type"), gnu::used]] const char kBundleType[4] = TV_BUNDLE_TYPE;

}  // namespace

std::string_view bundle_type() {
  // Read through a volatile view so the rewritten bytes are seen, not a folded constant.
  const volatile char* marker = kBundleType;
  return std::string_view(const_cast<const char*>(marker), 3);
}

}  // namespace webview
