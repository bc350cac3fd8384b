/*
 * Gives offered updates increasing ids from 1 under one mutex. find shares ownership, so a Pending
 * outlives erase for any call still holding it.
 */
#include "state.hpp"

namespace webview::plugins::updater {

std::int64_t State::add(Release release) {
  auto pending = std::make_shared<Pending>();
  pending->release = std::move(release);
  std::lock_guard lock(mutex_);
  const std::int64_t rid = next_rid_++;
  updates_.emplace(rid, std::move(pending));
  return rid;
}

std::shared_ptr<Pending> State::find(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = updates_.find(rid);
  return it == updates_.end() ? nullptr : it->second;
}

void State::erase(std::int64_t rid) {
  std::lock_guard lock(mutex_);
  updates_.erase(rid);
}

}  // namespace webview::plugins::updater
