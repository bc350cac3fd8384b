#pragma once
// One command call from a page and its single reply.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "webview/acl.hpp"
#include "webview/app.hpp"
#include "webview/json.hpp"
#include "webview/origin.hpp"

namespace webview {

// Replies exactly once. Copies share the reply; when the last copy goes away
// unanswered the call is rejected, so a page never waits forever.
class Resolver {
 public:
  // ok: the page's call resolves with `value`; otherwise it is rejected with
  // `value` itself (a string for this framework's errors).
  using Sink = std::move_only_function<void(bool ok, Json value)>;

  Resolver(std::string command, Sink sink);

  // Each returns false when the call was already answered.
  bool resolve(Json value) const;
  bool reject(std::string error) const;
  bool reply(std::expected<Json, std::string> result) const;

  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  Json args;  // a JSON object
  std::string window_label;
  std::string webview_label;
  Origin origin;
  AppHandle app;
  Resolver resolver;
  acl::CommandScopes scopes;  // for plug-in commands
  std::uint64_t document = 0;  // the calling page's document in its window

  Window window() const { return Window(app.state(), window_label); }
  PageRef page() const { return {window_label, document}; }

  // The named argument, or the framework's text naming the argument and the
  // command. Json accepts any value; the other types need their JSON kind.
  template <class T>
  std::expected<T, std::string> arg(std::string_view key) const;

  // An argument that may be absent or null.
  template <class T>
  std::expected<std::optional<T>, std::string> optional_arg(std::string_view key) const;
};

std::string missing_argument_text(std::string_view command, std::string_view key);
std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view expected);
std::string command_not_found_text(std::string_view command);

namespace detail {

template <class T>
constexpr std::string_view json_kind_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_integral_v<T>) return "an integer";
  else if constexpr (std::is_floating_point_v<T>) return "a number";
  else return "a value of the expected shape";
}

template <class T>
std::expected<T, std::string> convert_argument(const Invocation& inv, std::string_view key,
                                               const Json& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else {
    bool kind_ok = true;
    if constexpr (std::is_same_v<T, std::string>) kind_ok = value.is_string();
    else if constexpr (std::is_same_v<T, bool>) kind_ok = value.is_boolean();
    else if constexpr (std::is_integral_v<T>) kind_ok = value.is_number_integer();
    else if constexpr (std::is_floating_point_v<T>) kind_ok = value.is_number();
    if (!kind_ok) return std::unexpected(invalid_argument_text(inv.command, key, json_kind_name<T>()));
    try {
      return value.get<T>();
    } catch (const std::exception&) {
      return std::unexpected(invalid_argument_text(inv.command, key, json_kind_name<T>()));
    }
  }
}

}  // namespace detail

template <class T>
std::expected<T, std::string> Invocation::arg(std::string_view key) const {
  if (!args.is_object()) return std::unexpected(missing_argument_text(command, key));
  auto it = args.find(key);
  if (it == args.end()) return std::unexpected(missing_argument_text(command, key));
  return detail::convert_argument<T>(*this, key, *it);
}

template <class T>
std::expected<std::optional<T>, std::string> Invocation::optional_arg(std::string_view key) const {
  if (!args.is_object()) return std::optional<T>{};
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<T>{};
  auto value = detail::convert_argument<T>(*this, key, *it);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace webview
