#pragma once
// The envelope format: a JSON header line, then items, each a JSON header line
// with the payload's byte length followed by the payload and a newline.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sentry {

struct Attachment {
  std::string filename;
  std::string attachment_type;  // e.g. "event.minidump"
  std::string bytes;
};

// What became of an envelope: the service took it, turned it down for good,
// or it was not sent (no connection, an error of the service, a rate limit).
enum class Delivery { accepted, refused, not_sent };
using DeliveryCallback = std::function<void(Delivery)>;

class Envelope {
 public:
  explicit Envelope(nlohmann::json header) : header_(std::move(header)) {}

  void add_event(const nlohmann::json& event);
  void add_session(const nlohmann::json& session);
  void add_attachment(const Attachment& attachment);

  bool empty() const { return items_.empty(); }
  // Drops the items whose type the predicate names; true when any went.
  bool drop_items(const std::function<bool(std::string_view type)>& drop);
  std::string serialize() const;

 private:
  struct Item {
    nlohmann::json header;
    std::string payload;
  };
  void add(std::string_view type, std::string payload, nlohmann::json header = nlohmann::json::object());

  nlohmann::json header_;
  std::vector<Item> items_;
};

}  // namespace sentry
