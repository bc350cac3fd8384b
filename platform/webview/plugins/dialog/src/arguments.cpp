/*
 * Length limits for text that a dialog will show, reported as the command's own error text.
 * optional_shown reads an optional argument and applies the same check to it.
 */
#include "arguments.hpp"

namespace webview::plugins::dialog {

std::expected<void, std::string> check_shown(const Invocation& inv, std::string_view name, std::string_view text) {
  if (text.size() <= kMaxShownText) return {};
  return std::unexpected("command " + inv.command + " received an argument `" + std::string(name) + "` of " +
                         std::to_string(text.size()) + " bytes; a dialog shows at most " +
                         std::to_string(kMaxShownText));
}

std::expected<std::optional<std::string>, std::string> optional_shown(const Invocation& inv, std::string_view key) {
  auto text = inv.optional_arg<std::string>(key);
  // A read error passes straight through, and so does an absent value; only present text is
  // measured.
  if (!text || !*text) return text;
  if (auto shown = check_shown(inv, key, **text); !shown) return std::unexpected(shown.error());
  return text;
}

}  // namespace webview::plugins::dialog
