#pragma once
#include "webview/context.hpp"

namespace tessavondri {

// Name, version (parsed from the version text), authors, tagline and package
// name. Throws when the version text does not parse.
webview::ProductInfo build_product_info();

}  // namespace tessavondri
