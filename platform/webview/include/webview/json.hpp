#pragma once
#include <nlohmann/json.hpp>

namespace webview {
// The default object type is an ordered std::map, so objects serialise with
// their keys in byte order.
using Json = nlohmann::json;
}  // namespace webview
