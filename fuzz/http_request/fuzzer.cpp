// The HTTP plug-in's clientConfig as any JSON value, read and checked against
// the app's own scope up to where the transfer would start: what passes is an
// http or https address without credentials that reads back as itself, with a
// method and header names that are tokens and header values that cannot end
// the header.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "http_request.hpp"
#include "webview/acl.hpp"
#include "webview/url.hpp"

namespace {

using namespace webview;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// The scope the app grants the plug-in.
const acl::CommandScopes& app_scopes() {
  static const acl::ScopeLists lists{
      {{{"url", "http://*"}}, {{"url", "https://*"}}, {{"url", "http://*:*"}}, {{"url", "https://*:*"}}}, {}};
  static const acl::CommandScopes scopes{{&lists}, nullptr};
  return scopes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json config = Json::parse(data, data + size, nullptr, false);
  if (config.is_discarded()) return 0;
  const auto request = plugins::http::read_client_config(config);
  if (!request || !acl::scopes_admit(app_scopes(), request->url, acl::url_scope_admits)) return 0;

  const auto url = Url::parse(request->url);
  if (!url || url->text != request->url) fail("the address does not read back as itself", request->url);
  if (url->scheme != "http" && url->scheme != "https") fail("the scope let another scheme through", request->url);
  if (url->host.empty()) fail("the address names no host", request->url);
  const auto authority = request->url.substr(url->scheme.size() + 3);
  if (authority.substr(0, authority.find_first_of("/?#")).find('@') != std::string::npos)
    fail("the address carries credentials", request->url);
  if (!is_token(request->method)) fail("the method is not a token", request->method);
  for (const auto& [name, value] : request->headers) {
    if (!is_token(name)) fail("a header name is not a token", name);
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) fail("a header value ends the header", name);
  }
  return 0;
}
