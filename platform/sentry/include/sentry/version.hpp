#pragma once
#include <string_view>

namespace sentry {

// How this client names itself to the service.
inline constexpr std::string_view kSdkName = "tessavondri.sentry";
inline constexpr std::string_view kSdkVersion = "1.0.0";

}  // namespace sentry
