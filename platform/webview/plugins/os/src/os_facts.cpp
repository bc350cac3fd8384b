/*
 * Gathers the system facts that the os plug-in gives the page, from uname, gethostname and the
 * locale variables, and turns them into a page script. environment_locale picks a locale variable
 * and passes its value to language_tag, which reshapes a POSIX locale name into a dash-separated
 * tag. read_os_facts builds the JSON object, and os_page_script embeds that object as a frozen
 * window property.
 */
#include "os_facts.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace webview::plugins::os {
namespace {

bool all_of(std::string_view text, int (*is)(int)) {
  return std::all_of(text.begin(), text.end(), [is](unsigned char c) { return is(c) != 0; });
}

Json host_name() {
  // The buffer is zeroed and one byte is held back in the call, so the name stays terminated even
  // if gethostname truncates without a terminator.
  char name[256] = {};
  // A failed call or an empty name gives JSON null.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return nullptr;
  return std::string(name);
}

std::string lower(std::string text) {
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<std::string> language_tag(std::string_view posix_locale) {
  // Drops the codeset and any modifier, so "en_US.UTF-8" and "de_DE@euro" become "en_US" and
  // "de_DE".
  std::string_view name = posix_locale.substr(0, posix_locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string tag;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const auto end = name.find('_', start);
    const std::string_view part = name.substr(start, end - start);
    // The first part must be 2 to 8 letters, and each later part 1 to 8 letters or digits. "en_US"
    // gives "en", then "US", making "en-US". "e_US" fails at "e", and "en__US" fails at the empty
    // part.
    const bool fits = first ? part.size() >= 2 && part.size() <= 8 && all_of(part, std::isalpha)
                            : !part.empty() && part.size() <= 8 && all_of(part, std::isalnum);
    if (!fits) return std::nullopt;
    tag += (first ? "" : "-") + std::string(part);
    if (end == std::string_view::npos) return tag;
    start = end + 1;
  }
}

std::optional<std::string> environment_locale() {
  // The first variable that is set and non-empty decides, even if its value yields no tag. With
  // LC_ALL=C the result is none, and LANG is never read.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return language_tag(value);
  }
  return std::nullopt;
}

Json read_os_facts() {
  // Zero-initialised, so every field is an empty string if uname fills nothing.
  struct utsname names {};
  ::uname(&names);
  auto locale = environment_locale();
  // "platform" is the lower-cased sysname, so "Linux" becomes "linux", while "type" keeps sysname
  // as given.
  return Json{{"platform", lower(names.sysname)},
              {"arch", names.machine},
              {"version", names.release},
              {"family", "unix"},
              {"type", names.sysname},
              {"exeExtension", ""},
              {"eol", "\n"},
              {"locale", locale ? Json(*locale) : Json(nullptr)},
              {"hostname", host_name()}};
}

std::string os_page_script(const Json& facts) {
  // ASCII-only JSON is a valid script expression whatever the host name or
  // locale holds; bytes that are not UTF-8 become U+FFFD.
  const std::string literal = facts.dump(-1, ' ', true, Json::error_handler_t::replace);
  // defineProperty leaves the property non-writable and non-configurable, and Object.freeze stops
  // changes inside the object.
  return "// window.__WEBVIEW_OS__: facts about the system, fixed at start-up.\n"
         "Object.defineProperty(window, '__WEBVIEW_OS__', { value: Object.freeze(" +
         literal + "), enumerable: true });\n";
}

}  // namespace webview::plugins::os
