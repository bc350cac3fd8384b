/*
 * Passes bodies between pages and the app by id. put_posted stores a body a window sent,
 * put_for_page one meant for a page, and take hands each out once to the matching window and
 * direction. end_page drops what belongs to an ended page and records it, so bodies put for it
 * afterwards are never stored. One mutex guards the map and that record.
 */
#include "webview/body_channel.hpp"

#include <sys/random.h>

#include <array>

#include "system/base64url.hpp"
#include "system/panic.hpp"

namespace webview {
namespace {

std::string fresh_id() {
  // Eighteen random bytes encode to a 24-character base64url id with no padding; a short read is
  // fatal rather than yielding a shorter id.
  std::array<std::uint8_t, 18> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    sys::panic("no random bytes for a body id");
  return sys::base64url_encode(bytes);
}

}  // namespace

std::string BodyChannel::put_posted(std::string window, std::shared_ptr<const Bytes> body) {
  std::string id = fresh_id();
  std::lock_guard lock(mutex_);
  bodies_.insert_or_assign(id, Entry{{std::move(window)}, BodyDirection::from_page, std::move(body)});
  return id;
}

std::string BodyChannel::put_for_page(const PageRef& page, std::shared_ptr<const Bytes> body) {
  std::string id = fresh_id();
  std::lock_guard lock(mutex_);
  // For a page that has already ended the body is dropped but an id is still returned; taking it
  // yields nullptr.
  if (!ended_.ended(page)) bodies_.insert_or_assign(id, Entry{page, BodyDirection::to_page, std::move(body)});
  return id;
}

std::shared_ptr<const Bytes> BodyChannel::take(std::string_view window, BodyDirection direction, std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = bodies_.find(id);
  // A wrong window or direction yields nullptr and leaves the entry in place, so only the intended
  // side can consume it.
  if (it == bodies_.end() || it->second.page.window != window || it->second.direction != direction) return nullptr;
  auto body = std::move(it->second.body);
  bodies_.erase(it);
  return body;
}

void BodyChannel::end_page(const PageRef& page) {
  std::lock_guard lock(mutex_);
  ended_.end(page);
  // Posts come from the live page alone, so a window's new page has made none
  // yet when its last one ends.
  std::erase_if(bodies_, [&](const auto& body) {
    const Entry& entry = body.second;
    return entry.direction == BodyDirection::from_page ? entry.page.window == page.window : entry.page.ends_with(page);
  });
}

std::size_t BodyChannel::size() const {
  std::lock_guard lock(mutex_);
  return bodies_.size();
}

}  // namespace webview
