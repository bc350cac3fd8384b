#pragma once
// Bodies that pass between a page and the native side as bytes, outside the
// JSON bridge: the page fetches them from, and posts them to, the backend's
// body-channel address.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webview/page.hpp"

namespace webview {

using Bytes = std::vector<std::uint8_t>;

// The page hands a body over by POST to "<scheme>://localhost/" (the reply is
// the new body's id); a backend gives the page a body made for it by its id.
inline constexpr std::string_view kBodyChannelScheme = "app-body";
// Neither way carries more.
inline constexpr std::size_t kMaxChannelBodyBytes = std::size_t{128} << 20;

enum class BodyDirection { to_page, from_page };

// Thread-safe. Each body is named by an unguessable id, belongs to the page
// it passes to or from, and is taken once; what a page did not take ends
// with it.
class BodyChannel {
 public:
  // A body the window's page posted.
  std::string put_posted(std::string window, std::shared_ptr<const Bytes> body);
  // A body made for `page`; nothing is kept for a page that has ended.
  std::string put_for_page(const PageRef& page, std::shared_ptr<const Bytes> body);
  // The body, removed; null unless `id` names one of `window` going
  // `direction`.
  std::shared_ptr<const Bytes> take(std::string_view window, BodyDirection direction, std::string_view id);

  // Drops the bodies of `page` and earlier pages of its window.
  void end_page(const PageRef& page);

  std::size_t size() const;

 private:
  struct Entry {
    PageRef page;  // for a posted body, only the window: it can only be the live page's
    BodyDirection direction;
    std::shared_ptr<const Bytes> body;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> bodies_;
  EndedPages ended_;
};

}  // namespace webview
