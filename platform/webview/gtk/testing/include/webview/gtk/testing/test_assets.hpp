#pragma once
// The app's files for tests, from a map.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "webview/assets.hpp"

namespace webview::gtk::testing {

inline constexpr std::string_view kFailingKey = "/failing";

// Files from a map. One key may be held back until release(), and the
// threads that asked are remembered, to show that serving never waits on the
// main thread. Asking for kFailingKey throws. Some keys may be served as open
// files, and one of those cut short right after it is opened.
class TestAssets final : public AssetProvider {
 public:
  using Files = std::map<std::string, std::string, std::less<>>;
  explicit TestAssets(Files files) : files_(std::move(files)), main_thread_(std::this_thread::get_id()) {}

  void hold(std::string key) {
    std::lock_guard lock(mutex_);
    held_ = std::move(key);
  }
  void serve_as_file(std::string key) { as_files_.insert(std::move(key)); }
  void cut_when_opened(std::string key) {
    cut_ = key;
    serve_as_file(std::move(key));
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  bool asked_on_main_thread() const {
    std::lock_guard lock(mutex_);
    return threads_.contains(main_thread_);
  }
  // Whether a request for the held key is waiting for release().
  bool waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override {
    if (key == kFailingKey) throw std::runtime_error("the provider failed");
    {
      std::unique_lock lock(mutex_);
      threads_.insert(std::this_thread::get_id());
      // Bounded, so a backend that serves on the main thread fails the test
      // instead of hanging it.
      if (key == held_) {
        waiting_ = true;
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
        waiting_ = false;
      }
    }
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  std::optional<AssetBody> open_asset(std::string_view key) const override {
    auto it = files_.find(key);
    if (it == files_.end() || !as_files_.contains(key)) return AssetProvider::open_asset(key);
    const int fd = ::open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, it->second.data(), it->second.size()) != static_cast<ssize_t>(it->second.size()))
      throw std::runtime_error("the test file could not be written");
    AssetFile file(::dup(fd), it->second.size());
    if (key == cut_ && ::ftruncate(fd, static_cast<off_t>(it->second.size() / 2)) != 0)
      throw std::runtime_error("the test file could not be cut");
    ::close(fd);
    return AssetBody(std::move(file));
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override { return {}; }

 private:
  Files files_;
  std::set<std::string, std::less<>> as_files_;
  std::string cut_;
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::set<std::thread::id> threads_;
  std::string held_;
  bool released_ = false;
  mutable bool waiting_ = false;
};

}  // namespace webview::gtk::testing
