#pragma once
#include <cstdint>
#include <memory>

#include "update_kit/fetch.hpp"
#include "update_kit/unpack.hpp"
#include "webview/context.hpp"
#include "webview/plugin.hpp"

namespace webview::plugins {

namespace ota_updater {
struct State;
}

struct OtaOptions {
  update_kit::FetchPolicy fetch;
  std::uint64_t max_bundle_bytes = std::uint64_t{128} << 20;
  // Also the largest page a bundle serves: pages are read whole, other files
  // as they are sent.
  update_kit::UnpackLimits unpack{std::uint64_t{512} << 20, std::uint64_t{64} << 20};
};

// Over-the-air updates of the web assets. Built from the context before any
// plug-in is added: it takes the context's asset provider for itself and puts
// its own in its place, which answers from an installed bundle when there is a
// current one and otherwise from the provider it took. A bundle that cannot
// be served is set aside for the provider it took.
class OtaUpdater {
 public:
  explicit OtaUpdater(GeneratedContext& context, OtaOptions options = {});
  Plugin plugin() const;

 private:
  std::shared_ptr<ota_updater::State> state_;
};

}  // namespace webview::plugins
