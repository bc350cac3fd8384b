#include "state.hpp"

namespace webview::plugins::ota {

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

}  // namespace webview::plugins::ota
