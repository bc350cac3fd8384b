#include "sentry/envelope.hpp"

namespace sentry {
namespace {

// Texts from the program (exception messages, file paths) need not be valid
// UTF-8; replacing bad bytes beats losing the event.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void Envelope::add(std::string_view type, std::string payload, nlohmann::json header) {
  header["type"] = type;
  header["length"] = payload.size();
  items_.push_back({std::move(header), std::move(payload)});
}

void Envelope::add_event(const nlohmann::json& event) { add("event", json_text(event)); }

void Envelope::add_session(const nlohmann::json& session) { add("session", json_text(session)); }

void Envelope::add_attachment(const Attachment& attachment) {
  add("attachment", attachment.bytes,
      {{"filename", attachment.filename},
       {"attachment_type", attachment.attachment_type},
       {"content_type", "application/octet-stream"}});
}

bool Envelope::drop_items(const std::function<bool(std::string_view type)>& drop) {
  return std::erase_if(items_, [&](const Item& item) { return drop(item.header["type"].get<std::string>()); }) > 0;
}

std::string Envelope::serialize() const {
  // dump() escapes control characters, so no header can contain a raw newline.
  std::string out = json_text(header_);
  out += '\n';
  for (const auto& item : items_) {
    out += json_text(item.header);
    out += '\n';
    out += item.payload;
    out += '\n';
  }
  return out;
}

}  // namespace sentry
