// What a page posts after its token. An input whose first byte is even is a
// call the way the page's own script sends it: the rest is the UTF-16 text of
// the command's name and of one argument, lone surrogates included, which
// JSON.stringify writes as escapes. Such a call must always come back whole,
// each lone surrogate read as U+FFFD. Any other input is posted as raw text:
// every message the JSON reader takes with a usable callback id is answered
// under that id, and every answer is a script of ASCII that gives the value
// back unchanged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ipc_message.hpp"
#include "system/utf8.hpp"

namespace {

using webview::Json;
using namespace webview::gtk;

constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

bool high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The text as JSON.stringify writes it, and as the native side should read it.
struct Written {
  std::string json = "\"";
  std::string expected;
};

Written stringify(const std::u16string& text) {
  Written w;
  char escape[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (high(u) && i + 1 < text.size() && low(text[i + 1])) {
      const char32_t c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      sys::append_utf8(w.json, c);
      sys::append_utf8(w.expected, c);
      ++i;
      continue;
    }
    if (high(u) || low(u)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
      w.json += escape;
      sys::append_utf8(w.expected, 0xFFFD);
      continue;
    }
    if (u == '"' || u == '\\') {
      w.json += '\\';
      w.json += static_cast<char>(u);
    } else if (u < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
      w.json += escape;
    } else {
      sys::append_utf8(w.json, u);
    }
    sys::append_utf8(w.expected, u);
  }
  w.json += '"';
  return w;
}

void check_page_call(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return;
  std::uint64_t id = 0;
  for (int i = 0; i < 7; ++i) id = id << 8 | data[2 + i];
  id &= kMaxSafeInteger;
  std::u16string units;
  for (std::size_t i = 9; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  const std::size_t split = std::min<std::size_t>(data[1], units.size());
  const Written command = stringify(units.substr(0, split));
  const Written argument = stringify(units.substr(split));
  const std::string text = "{\"cmd\":" + command.json + ",\"callback\":" + std::to_string(id) +
                           ",\"args\":{\"s\":" + argument.json + "}}";
  const PageMessage message = parse_page_message(text);
  const auto* call = std::get_if<PageCall>(&message);
  if (!call) fail("a call from the page's own script was not read as a call", text);
  if (call->callback != id || call->command != command.expected || call->args != Json{{"s", argument.expected}})
    fail("a call from the page's own script came back changed", text);
}

void check_answer(std::uint64_t callback, bool ok, const Json& value, const std::string& text) {
  const std::string script = reply_script(callback, ok, value);
  const std::string head = "window.__WEBVIEW_IPC__.resolve(" + std::to_string(callback) + (ok ? ", true, " : ", false, ");
  for (const unsigned char c : script)
    if (c >= 0x80) fail("an answer script holds more than ASCII", text);
  if (!script.starts_with(head) || !script.ends_with(");")) fail("an answer script has another shape", script);
  const Json back = Json::parse(script.substr(head.size(), script.size() - head.size() - 2), nullptr, false);
  if (back.is_discarded() || back != value) fail("an answer script does not give its value back", text);
}

void check_raw(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PageMessage message = parse_page_message(text);

  std::optional<std::uint64_t> answered;
  if (const auto* bad = std::get_if<BadCall>(&message)) {
    answered = bad->callback;
    check_answer(bad->callback, false, Json(bad->error), text);
  } else if (const auto* call = std::get_if<PageCall>(&message)) {
    answered = call->callback;
    check_answer(call->callback, true, call->args, text);
  }
  if (answered && *answered > kMaxSafeInteger) fail("an answer names an id the page cannot hold", text);

  const Json strict = Json::parse(text, nullptr, false);
  if (!strict.is_object()) return;
  const auto callback = strict.find("callback");
  if (callback == strict.end() || !callback->is_number_unsigned() || callback->get<std::uint64_t>() > kMaxSafeInteger)
    return;
  if (answered != callback->get<std::uint64_t>()) fail("a message with a callback id is not answered under it", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) check_page_call(data, size);
  else check_raw(data + 1, size - 1);
  return 0;
}
