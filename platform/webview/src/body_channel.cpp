#include "webview/body_channel.hpp"

#include <sys/random.h>

#include <array>

#include "system/base64url.hpp"
#include "system/panic.hpp"

namespace webview {
namespace {

std::string fresh_id() {
  std::array<std::uint8_t, 18> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    sys::panic("no random bytes for a body id");
  return sys::base64url_encode(bytes);
}

}  // namespace

std::string BodyChannel::put(std::string window, BodyDirection direction, std::shared_ptr<const Bytes> body) {
  std::string id = fresh_id();
  std::lock_guard lock(mutex_);
  bodies_.insert_or_assign(id, Entry{std::move(window), direction, std::move(body)});
  return id;
}

std::shared_ptr<const Bytes> BodyChannel::take(std::string_view window, BodyDirection direction, std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = bodies_.find(id);
  if (it == bodies_.end() || it->second.window != window || it->second.direction != direction) return nullptr;
  auto body = std::move(it->second.body);
  bodies_.erase(it);
  return body;
}

std::size_t BodyChannel::size() const {
  std::lock_guard lock(mutex_);
  return bodies_.size();
}

}  // namespace webview
