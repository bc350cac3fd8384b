/*
 * Keeps live resources by numeric id, each tied to the page that created it. Ids come from a
 * counter; ended pages are recorded so a resource added for one later is closed at once, and
 * end_page closes every resource its owner check ties to the ending page. close calls run after
 * the mutex is released.
 */
#include "webview/resources.hpp"

#include <limits>
#include <vector>

#include "webview/invoke.hpp"

namespace webview {

std::string unknown_resource_text(ResourceId id) {
  return "resource " + std::to_string(id) + " does not exist or was already freed";
}

std::expected<ResourceId, std::string> resource_id_arg(const Invocation& inv, std::string_view key) {
  auto id = inv.arg<std::int64_t>(key);
  if (!id) return std::unexpected(id.error());
  // Zero, negatives and values above ResourceId's maximum are rejected, so valid ids start at 1.
  if (*id < 1 || *id > std::numeric_limits<ResourceId>::max())
    return std::unexpected(invalid_argument_text(inv.command, key, "a resource id"));
  return static_cast<ResourceId>(*id);
}

ResourceId ResourceTable::add(const PageRef& owner, std::shared_ptr<Resource> resource) {
  std::unique_lock lock(mutex_);
  // The id is used up even for an ended page; it never enters the table, so later lookups report
  // it unknown.
  const ResourceId id = next_++;
  if (ended_.ended(owner)) {
    lock.unlock();
    // Closed outside the lock, as close and end_page also do.
    resource->close();
    return id;
  }
  resources_.emplace(id, Entry{std::move(resource), owner});
  return id;
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::checked(ResourceId id,
                                                                             std::string_view kind) const {
  auto it = resources_.find(id);
  if (it == resources_.end()) return std::unexpected(unknown_resource_text(id));
  // Kinds are compared by text so a resource of another kind is never cast.
  if (it->second.resource->kind() != kind)
    return std::unexpected("resource " + std::to_string(id) + " is not " + std::string(kind));
  return it->second.resource;
}

std::expected<void, std::string> ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> resource;
  {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(id);
    // A second close of the same id reports it unknown.
    if (it == resources_.end()) return std::unexpected(unknown_resource_text(id));
    resource = std::move(it->second.resource);
    resources_.erase(it);
  }
  resource->close();
  return {};
}

void ResourceTable::end_page(const PageRef& page) {
  std::vector<std::shared_ptr<Resource>> ending;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the sweep, so any later add for this page closes its resource at once.
    ended_.end(page);
    for (auto it = resources_.begin(); it != resources_.end();) {
      if (it->second.owner.ends_with(page)) {
        ending.push_back(std::move(it->second.resource));
        it = resources_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: closing may wait for work that uses the table.
  for (const auto& resource : ending) resource->close();
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

}  // namespace webview
