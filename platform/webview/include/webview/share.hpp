#pragma once
// A text handed to the system's share facility.
#include <optional>
#include <string>

namespace webview {

struct ShareRequest {
  std::string text;
  std::optional<std::string> title;
  std::optional<std::string> parent;  // window label; none means no owner
};

}  // namespace webview
