#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace webview {

// One document a window has shown: the window's label and the number of the
// document, counted per window as the window commits new ones. What a page
// starts (listeners, resources, replies) belongs to its document and ends with
// it.
struct PageRef {
  std::string window;
  std::uint64_t document = 0;

  bool operator==(const PageRef&) const = default;

  // Whether this page is gone once `ended` is: it is that document or an
  // earlier one of the same window.
  bool ends_with(const PageRef& ended) const { return window == ended.window && document <= ended.document; }
};

// By window, the last document that ended, for tables whose entries a page
// may still add after it is gone. Not thread-safe.
class EndedPages {
 public:
  void end(const PageRef& page) {
    auto& last = last_[page.window];
    last = std::max(last, page.document);
  }
  bool ended(const PageRef& page) const {
    auto it = last_.find(page.window);
    return it != last_.end() && page.document <= it->second;
  }

 private:
  std::unordered_map<std::string, std::uint64_t> last_;
};

}  // namespace webview
