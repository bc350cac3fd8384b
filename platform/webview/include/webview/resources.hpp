#pragma once
// Values a page refers to by number across several calls (an HTTP request,
// its response), held by the app until they are taken or closed, or the page
// that holds them ends.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "webview/page.hpp"

namespace webview {

struct Invocation;

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // What the page is told the id names when it names the wrong kind.
  virtual std::string_view kind() const = 0;
  // Called when the page closes the resource; stops work that still uses it.
  virtual void close() {}
};

// Thread-safe; ids start at 1 and are never handed out twice.
class ResourceTable {
 public:
  // Held for `owner`. A page that has already ended cannot take it: it is
  // closed at once, and its id names nothing.
  ResourceId add(const PageRef& owner, std::shared_ptr<Resource> resource);

  // The resource, left in the table.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get(ResourceId id) const;
  // The resource, removed from the table.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> take(ResourceId id);
  // Removes the resource whatever its kind and tells it to stop.
  std::expected<void, std::string> close(ResourceId id);

  // Closes what `page` and the window's earlier documents hold.
  void end_page(const PageRef& page);

  std::size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<Resource> resource;
    PageRef owner;
  };

  // The resource when it is of `kind`; the caller holds the lock.
  std::expected<std::shared_ptr<Resource>, std::string> checked(ResourceId id, std::string_view kind) const;

  mutable std::mutex mutex_;
  std::map<ResourceId, Entry> resources_;
  EndedPages ended_;
  ResourceId next_ = 1;
};

std::string unknown_resource_text(ResourceId id);

// A call's resource-id argument: an integer from 1 to the largest id.
std::expected<ResourceId, std::string> resource_id_arg(const Invocation& inv, std::string_view key = "rid");

template <class T>
std::expected<std::shared_ptr<T>, std::string> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto found = checked(id, T::kKind);
  if (!found) return std::unexpected(found.error());
  return std::static_pointer_cast<T>(*found);
}

template <class T>
std::expected<std::shared_ptr<T>, std::string> ResourceTable::take(ResourceId id) {
  std::lock_guard lock(mutex_);
  auto found = checked(id, T::kKind);
  if (!found) return std::unexpected(found.error());
  resources_.erase(id);
  return std::static_pointer_cast<T>(*found);
}

}  // namespace webview
