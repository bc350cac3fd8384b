#pragma once
// Bodies that pass between a page and the native side as bytes, outside the
// JSON bridge: the page fetches them from, and posts them to, the backend's
// body-channel address.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview/page.hpp"

namespace webview {

using Bytes = std::vector<std::uint8_t>;

// The page reaches a body at "<scheme>://localhost/<id>": GET for a body made
// for it, POST to hand one over (the reply is the new body's id).
inline constexpr std::string_view kBodyChannelScheme = "app-body";
// Neither way carries more.
inline constexpr std::size_t kMaxChannelBodyBytes = std::size_t{128} << 20;

enum class BodyDirection { to_page, from_page };

// A run of a body's bytes; it keeps the body alive.
struct BodyPiece {
  std::shared_ptr<const Bytes> body;
  std::size_t offset = 0;
  std::size_t length = 0;

  const std::uint8_t* data() const { return body->data() + offset; }
};

// Thread-safe. Each body or piece of one is named by an unguessable id,
// belongs to the page it passes to or from, and is taken once; what a page
// did not take ends with it.
class BodyChannel {
 public:
  // A body the window's page posted.
  std::string put_posted(std::string window, std::shared_ptr<const Bytes> body);
  // A body for `page` in consecutive pieces of at most `piece_bytes`, so
  // the page can fetch several at once; their ids in order, one for an
  // empty body. Nothing is kept for a page that has ended.
  std::vector<std::string> put_pieces(const PageRef& page, std::shared_ptr<const Bytes> body,
                                      std::size_t piece_bytes);
  // The piece, removed; nothing unless `id` names one of `window` going
  // `direction`. An uploaded body is always one piece.
  std::optional<BodyPiece> take(std::string_view window, BodyDirection direction, std::string_view id);

  // Drops the bodies of `page` and earlier pages of its window.
  void end_page(const PageRef& page);

  std::size_t size() const;

 private:
  struct Entry {
    PageRef page;  // for a posted body, only the window: it can only be the live page's
    BodyDirection direction;
    BodyPiece piece;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> bodies_;
  EndedPages ended_;
};

}  // namespace webview
