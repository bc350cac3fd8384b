#pragma once
// Reading the dialog commands' arguments, with the framework's error texts.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "webview/invoke.hpp"

namespace webview::plugins::dialog {

// More than this would make the dialog too slow to lay out and too tall to read.
inline constexpr std::size_t kMaxShownText = 64 * 1024;

// `text` when a dialog can show it; otherwise the text naming `name` and the
// command.
std::expected<void, std::string> check_shown(const Invocation& inv, std::string_view name, std::string_view text);

// A top-level text argument the dialog shows; absent or null is none.
std::expected<std::optional<std::string>, std::string> optional_shown(const Invocation& inv, std::string_view key);

// A member of a nested object, named `name` (e.g. "options.title") in errors;
// absent or null is none.
template <class T>
std::expected<std::optional<T>, std::string> member(const Invocation& inv, const Json& object, std::string_view key,
                                                    std::string_view name) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<T>{};
  auto value = detail::convert_argument<T>(inv, name, *it);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace webview::plugins::dialog
