#pragma once
#include <memory>

#include "webview/assets.hpp"
#include "webview/json.hpp"

namespace webview::plugins::ota {

struct State {
  std::unique_ptr<AssetProvider> embedded;
  Json settings;  // plugins.ota-updater
};

}  // namespace webview::plugins::ota
