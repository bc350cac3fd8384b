#include "ipc_message.hpp"

#include "app_origin.hpp"

namespace webview::gtk {
namespace {

// Callback ids are JavaScript numbers; larger integers would not round-trip.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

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
  Json message = Json::parse(text.begin(), text.end(), depth_guard, /*allow_exceptions=*/false);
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
