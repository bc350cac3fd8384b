#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "webview/json.hpp"

namespace webview::plugins::os {

// What the page learns about the system, under the names the page reads:
// platform, arch, version, family, type, exeExtension, eol, locale and
// hostname (the last two null when unknown).
Json read_os_facts();

// The locale the environment chooses for messages: LC_ALL, else LC_MESSAGES,
// else LANG, as a language tag; none when unset or "C".
std::optional<std::string> environment_locale();

// "en_US.UTF-8" -> "en-US"; none for "C", "POSIX" and names of other shapes.
std::optional<std::string> language_tag(std::string_view posix_locale);

// The page script that defines the read-only window.__WEBVIEW_OS__.
std::string os_page_script(const Json& facts);

}  // namespace webview::plugins::os
