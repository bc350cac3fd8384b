#pragma once
// What the page's resource ids name between the HTTP plug-in's calls.
#include <atomic>

#include "transfer.hpp"
#include "webview/resources.hpp"

namespace webview::plugins::http {

struct FetchRequest final : Resource {
  static constexpr std::string_view kKind = "an HTTP request";
  FetchRequest(HttpRequest r, acl::CommandScopes s) : request(std::move(r)), scopes(std::move(s)) {}
  std::string_view kind() const override { return kKind; }
  void close() override { cancelled = true; }

  const HttpRequest request;
  // fetch's scopes, which every redirection is held to as well.
  const acl::CommandScopes scopes;
  std::atomic<bool> sent{false};
  std::atomic<bool> cancelled{false};
};

struct FetchResponse final : Resource {
  static constexpr std::string_view kKind = "an HTTP response";
  explicit FetchResponse(std::vector<std::uint8_t> b) : body(std::make_shared<const Bytes>(std::move(b))) {}
  std::string_view kind() const override { return kKind; }

  const std::shared_ptr<const Bytes> body;
};

}  // namespace webview::plugins::http
