/*
 * Implements the http plug-in's four commands over the app's resource table. fetch validates
 * clientConfig, claims any posted body, checks the URL against the caller's scopes and stores a
 * FetchRequest. fetch_send runs the transfer on a detached blocking task and stores the body as a
 * FetchResponse. fetch_read_body takes that out once for the body channel, and fetch_cancel takes
 * the request and sets its cancelled flag, which the transfer watches.
 */
#include "fetch_resources.hpp"
#include "webview/invoke.hpp"
#include "webview/manifests.hpp"
#include "webview/plugins/http.hpp"
#include "webview/runtime.hpp"

namespace webview::plugins {
namespace {

using http::FetchRequest;
using http::FetchResponse;

std::string scope_refusal(std::string_view url) { return "url not allowed on the configured scope: " + std::string(url); }

void fetch(Invocation inv) {
  auto config = inv.arg<Json>("clientConfig");
  if (!config) return void(inv.resolver.reject(config.error()));
  auto request = http::read_client_config(*config);
  if (!request) return void(inv.resolver.reject(request.error()));
  if (request->body_id) {
    // take consumes the body, so one body id backs one request, and the error covers both a wrong
    // id and reuse.
    request->body = inv.app.body_channel().take(inv.window_label, BodyDirection::from_page, *request->body_id);
    if (!request->body) return void(inv.resolver.reject("request body " + *request->body_id + " does not exist or was already used"));
  }
  // The scope check comes after the body is taken, so a refused URL still uses up its body.
  if (!acl::scopes_admit(inv.scopes, request->url, acl::url_scope_admits))
    return void(inv.resolver.reject(scope_refusal((*config)["url"].get<std::string>())));
  inv.resolver.resolve(
      inv.app.resources().add(inv.page(), std::make_shared<FetchRequest>(std::move(*request), std::move(inv.scopes))));
}

Json header_pairs(const http::HeaderList& headers) {
  Json out = Json::array();
  for (const auto& [name, value] : headers) out.push_back(Json::array({name, value}));
  return out;
}

void send(AppHandle app, const PageRef& page, ResourceId rid, std::shared_ptr<FetchRequest> request,
          const HttpLimits& limits, const Resolver& resolver) {
  // A redirection goes only where the page could have sent the request itself.
  const http::AddressCheck admit = [&scopes = request->scopes](const std::string& url) -> std::expected<void, std::string> {
    if (!acl::scopes_admit(scopes, url, acl::url_scope_admits)) return std::unexpected(scope_refusal(url));
    return {};
  };
  auto response = http::perform(request->request, limits, admit, request->cancelled);
  // Done with the request; a cancel may have removed it already.
  (void)app.resources().take<FetchRequest>(rid);
  if (!response) return void(resolver.reject(response.error()));
  const ResourceId body_rid = app.resources().add(page, std::make_shared<FetchResponse>(std::move(response->body)));
  resolver.resolve({{"status", response->status},
                    {"statusText", response->status_text},
                    {"headers", header_pairs(response->headers)},
                    {"url", response->url},
                    {"rid", body_rid}});
}

void fetch_send(const HttpLimits& limits, Invocation inv) {
  auto rid = resource_id_arg(inv);
  if (!rid) return void(inv.resolver.reject(rid.error()));
  auto request = inv.app.resources().get<FetchRequest>(*rid);
  if (!request) return void(inv.resolver.reject(request.error()));
  // exchange makes a second fetch_send on the same id fail even while the first is still running.
  if ((*request)->sent.exchange(true))
    return void(inv.resolver.reject("request " + std::to_string(*rid) + " was already sent"));
  rt::Runtime::shared().spawn_blocking_detached(
      [app = inv.app, page = inv.page(), rid = *rid, request = std::move(*request), limits, resolver = inv.resolver] {
        send(app, page, rid, request, limits, resolver);
      });
}

// The id under which the page takes the bytes from the body channel, off the
// bridge and its JSON.
void fetch_read_body(Invocation inv) {
  auto rid = resource_id_arg(inv);
  if (!rid) return void(inv.resolver.reject(rid.error()));
  // take rather than get: a body can be read once, after which its id is gone.
  auto response = inv.app.resources().take<FetchResponse>(*rid);
  if (!response) return void(inv.resolver.reject(response.error()));
  inv.resolver.resolve(inv.app.body_channel().put_for_page(inv.page(), (*response)->body));
}

void fetch_cancel(Invocation inv) {
  auto rid = resource_id_arg(inv);
  if (!rid) return void(inv.resolver.reject(rid.error()));
  auto request = inv.app.resources().take<FetchRequest>(*rid);
  if (!request) return void(inv.resolver.reject(request.error()));
  (*request)->close();
  inv.resolver.resolve(Json());
}

}  // namespace

Plugin http_plugin(HttpLimits limits) {
  Plugin plugin;
  plugin.name = "http";
  plugin.manifest = &manifests::http_manifest();
  plugin.commands["fetch"] = fetch;
  // Only fetch_send needs the limits, so they are bound into this command by value.
  plugin.commands["fetch_send"] = [limits](Invocation inv) { fetch_send(limits, std::move(inv)); };
  plugin.commands["fetch_read_body"] = fetch_read_body;
  plugin.commands["fetch_cancel"] = fetch_cancel;
  return plugin;
}

}  // namespace webview::plugins
