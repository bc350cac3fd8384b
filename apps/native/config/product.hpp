#pragma once
#include <string_view>

namespace tessavondri {

inline constexpr std::string_view kProductName = "Tessavondri";
inline constexpr std::string_view kProductSlug = "tessavondri";  // the product word in lower case
// The project version CMake declares.
inline constexpr std::string_view kVersionText = TV_VERSION_TEXT;
inline constexpr std::string_view kIdentifier = "com.tessavondri.app";
// Names the platform and the native version the web bundles are published for;
// it does not follow kVersionText on purpose.
inline constexpr std::string_view kOtaChannel = "main.windows.1.4.1";

}  // namespace tessavondri
