/*
 * Holds the updater's shared State behind mutex_. Each accessor copies its value under the lock,
 * so callers work on a snapshot. A bundle handed out as shared_ptr stays usable by a reader even
 * after it is replaced. set_aside takes applying before mutex_, the same order apply_offer uses
 * when it switches bundles, so the two cannot cross.
 */
#include "state.hpp"

#include <unistd.h>

#include "update_kit/release_store.hpp"

namespace webview::plugins::ota_updater {

void State::prepared(std::expected<std::filesystem::path, std::string> root, SemVer native_version) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
  native_version_ = std::move(native_version);
}

std::shared_ptr<const Bundle> State::bundle() const {
  std::lock_guard lock(mutex_);
  return bundle_;
}

void State::set_bundle(std::shared_ptr<const Bundle> bundle) {
  std::lock_guard lock(mutex_);
  bundle_ = std::move(bundle);
}

std::optional<std::int64_t> State::installed_signed_at() const {
  std::lock_guard lock(mutex_);
  return bundle_ ? bundle_->signed_at : set_aside_signed_at_;
}

void State::remember_set_aside(std::optional<std::int64_t> signed_at) {
  std::lock_guard lock(mutex_);
  set_aside_signed_at_ = signed_at;
}

void State::set_aside(const std::shared_ptr<const Bundle>& broken, std::string_view reason) {
  // Not while another bundle is being switched in.
  std::lock_guard switching(applying);
  {
    std::lock_guard lock(mutex_);
    // Another thread may already have replaced or set aside this bundle; then there is nothing to
    // do.
    if (bundle_ != broken) return;
    bundle_.reset();
    // Keeping the signing time means the replay check still compares against the bundle that was
    // set aside.
    set_aside_signed_at_ = broken->signed_at;
  }
  // A release folder's parent is the store root, so the store marks this release set aside for
  // later starts.
  update_kit::ReleaseStore(broken->release.parent_path()).set_aside(broken->release);
  const std::string line = "ota-updater: the installed bundle " + broken->version.to_string() +
                           " is set aside for the embedded files: " + std::string(reason) + "\n";
  // The message goes straight to standard error, and a failed write is ignored.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

std::optional<std::string> State::channel() const {
  std::lock_guard lock(mutex_);
  return channel_;
}

void State::set_channel(std::optional<std::string> channel) {
  std::lock_guard lock(mutex_);
  channel_ = std::move(channel);
}

std::expected<std::filesystem::path, std::string> State::root() const {
  std::lock_guard lock(mutex_);
  return root_;
}

SemVer State::native_version() const {
  std::lock_guard lock(mutex_);
  return native_version_;
}

}  // namespace webview::plugins::ota_updater
