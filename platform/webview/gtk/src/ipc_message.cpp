#include "ipc_message.hpp"

#include <charconv>
#include <optional>

#include "app_origin.hpp"
#include "webview/utf8.hpp"

namespace webview::gtk {
namespace {

// Callback ids are JavaScript numbers; larger integers would not round-trip.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// The UTF-16 unit of a "\uXXXX" escape at `at`, if one stands there.
std::optional<std::uint32_t> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  std::uint32_t unit = 0;
  const char* digits = text.data() + at + 2;
  const auto [end, ec] = std::from_chars(digits, digits + 4, unit, 16);
  if (ec != std::errc{} || end != digits + 4) return std::nullopt;
  return unit;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JSON.stringify writes half a surrogate pair (an emoji cut in two) as an
// escape the JSON reader refuses, and a page may post text that is not UTF-8;
// both are read as U+FFFD so that the call is still answered.
std::string with_replacement_characters(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  const std::string_view in = valid;
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t slash = in.find('\\', i);
    out.append(in.substr(i, slash - i));
    if (slash == std::string_view::npos) break;
    const auto unit = escaped_unit(in, slash);
    if (!unit) {
      // Any other escape, kept whole so that its second character is not read as a new one.
      out.append(in.substr(slash, 2));
      i = slash + 2;
      continue;
    }
    std::size_t length = 6;
    if (is_high_surrogate(*unit)) {
      const auto next = escaped_unit(in, slash + 6);
      if (next && is_low_surrogate(*next)) length = 12;
    }
    const bool lone = length == 6 && (is_high_surrogate(*unit) || is_low_surrogate(*unit));
    out.append(lone ? std::string_view("\\ufffd") : in.substr(slash, length));
    i = slash + length;
  }
  return out;
}

}  // namespace

PageMessage parse_page_message(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return Dropped{};
  bool too_deep = false;
  const Json::parser_callback_t depth_guard = [&](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kMaxMessageDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  const auto read = [&](std::string_view json) {
    too_deep = false;
    return Json::parse(json.begin(), json.end(), depth_guard, /*allow_exceptions=*/false);
  };
  // Well-formed messages are read once, without a copy.
  Json message = read(text);
  if (message.is_discarded()) message = read(with_replacement_characters(text));
  if (message.is_discarded() || !message.is_object()) return Dropped{};

  const auto callback = message.find("callback");
  if (callback == message.end() || !callback->is_number_unsigned()) return Dropped{};
  const auto id = callback->get<std::uint64_t>();
  if (id > kMaxSafeInteger) return Dropped{};

  if (too_deep) return BadCall{id, "the message is nested too deeply"};
  const auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return BadCall{id, "the message names no command"};
  PageCall call{id, command->get<std::string>(), Json()};
  if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  return call;
}

std::string reply_script(std::uint64_t callback, bool ok, const Json& value) {
  return "window.__WEBVIEW_IPC__.resolve(" + std::to_string(callback) + (ok ? ", true, " : ", false, ") +
         value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace) + ");";
}

Origin origin_of_page(std::string_view page_uri) {
  if (is_app_address(page_uri)) return Origin::local();
  return Origin::remote(std::string(page_uri));
}

}  // namespace webview::gtk
