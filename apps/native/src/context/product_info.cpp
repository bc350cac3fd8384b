/*
 * The product name also serves as the authors and the package name, and the version is parsed
 * through built_in under the label "version".
 */
#include "context/product_info.hpp"

#include "config/build_settings.hpp"
#include "config/built_in.hpp"
#include "config/product.hpp"

namespace tessavondri {

webview::ProductInfo build_product_info() {
  return {
      .name = std::string(kProductName),
      .version = built_in(webview::SemVer::parse(kVersionText), "version"),
      .authors = kProductName,
      .description = kTagline,
      .package_name = kProductName,
  };
}

}  // namespace tessavondri
