#pragma once
#include <cstdint>
#include <string>

namespace webview {

// One document a window has shown: the window's label and the number of the
// document, counted per window as the window commits new ones. What a page
// starts (listeners, resources, replies) belongs to its document and ends with
// it.
struct PageRef {
  std::string window;
  std::uint64_t document = 0;

  bool operator==(const PageRef&) const = default;
};

}  // namespace webview
