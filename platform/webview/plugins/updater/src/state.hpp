#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "release.hpp"
#include "temp_package.hpp"
#include "webview/plugins/updater.hpp"

namespace webview::plugins::updater {

// An update the page was offered, by the id it was given.
struct Pending {
  Release release;
  std::mutex busy;  // one download or install at a time
  std::unique_ptr<TempPackage> package;  // set once downloaded and verified
  std::string trusted_comment;           // of the verified signature
};

struct State {
  explicit State(UpdaterOptions o) : options(std::move(o)) {}

  std::int64_t add(Release release);
  std::shared_ptr<Pending> find(std::int64_t rid);
  void erase(std::int64_t rid);

  const UpdaterOptions options;
  std::mutex installing;  // one install at a time, whichever update

 private:
  std::mutex mutex_;
  std::map<std::int64_t, std::shared_ptr<Pending>> updates_;
  std::int64_t next_rid_ = 1;
};

}  // namespace webview::plugins::updater
