#pragma once
// The bridge's wire format: what a page posts and the script that answers it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "webview/json.hpp"
#include "webview/origin.hpp"

namespace webview::gtk {

// The page-side transport refuses longer messages (in UTF-16 units); UTF-8
// takes at most three bytes per unit, so the native side allows three times
// as many bytes and never drops a message the transport let through.
inline constexpr std::size_t kMaxMessageUnits = std::size_t{32} << 20;
inline constexpr std::size_t kMaxMessageBytes = 3 * kMaxMessageUnits;
// Deeper values would overflow the stack of code that walks them recursively.
inline constexpr std::size_t kMaxMessageDepth = 512;

struct PageCall {
  std::uint64_t callback = 0;
  std::string command;
  Json args;  // null when the page sent none
};

// A message with a callback id but no usable call: answered with `error`.
struct BadCall {
  std::uint64_t callback = 0;
  std::string error;
};

// Nothing to answer: not JSON, not an object, no usable callback id, too big.
struct Dropped {};

using PageMessage = std::variant<Dropped, BadCall, PageCall>;

PageMessage parse_page_message(std::string_view text, std::size_t max_bytes = kMaxMessageBytes);

// Script that settles the page's call `callback`; the value is embedded as
// ASCII-only JSON, which is also a valid JavaScript expression.
std::string reply_script(std::uint64_t callback, bool ok, const Json& value);

// The origin of a page by its address: local for the app's own scheme.
Origin origin_of_page(std::string_view page_uri);

}  // namespace webview::gtk
