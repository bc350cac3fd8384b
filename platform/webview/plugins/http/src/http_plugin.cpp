#include <glib.h>

#include "fetch_resources.hpp"
#include "webview/invoke.hpp"
#include "webview/manifests.hpp"
#include "webview/plugins/http.hpp"
#include "webview/runtime.hpp"

namespace webview::plugins {
namespace {

using http::FetchRequest;
using http::FetchResponse;

void fetch(Invocation inv) {
  auto config = inv.arg<Json>("clientConfig");
  if (!config) return void(inv.resolver.reject(config.error()));
  auto request = http::read_client_config(*config);
  if (!request) return void(inv.resolver.reject(request.error()));
  if (!acl::scopes_admit(inv.scopes, request->url, acl::url_scope_admits))
    return void(inv.resolver.reject("url not allowed on the configured scope: " + (*config)["url"].get<std::string>()));
  inv.resolver.resolve(inv.app.resources().add(inv.page(), std::make_shared<FetchRequest>(std::move(*request))));
}

Json header_pairs(const http::HeaderList& headers) {
  Json out = Json::array();
  for (const auto& [name, value] : headers) out.push_back(Json::array({name, value}));
  return out;
}

void send(AppHandle app, const PageRef& page, ResourceId rid, std::shared_ptr<FetchRequest> request,
          const Resolver& resolver) {
  auto response = http::perform(request->request, request->cancelled);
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

void fetch_send(Invocation inv) {
  auto rid = resource_id_arg(inv);
  if (!rid) return void(inv.resolver.reject(rid.error()));
  auto request = inv.app.resources().get<FetchRequest>(*rid);
  if (!request) return void(inv.resolver.reject(request.error()));
  if ((*request)->sent.exchange(true))
    return void(inv.resolver.reject("request " + std::to_string(*rid) + " was already sent"));
  rt::Runtime::shared().spawn_blocking_detached(
      [app = inv.app, page = inv.page(), rid = *rid, request = std::move(*request), resolver = inv.resolver] {
        send(app, page, rid, request, resolver);
      });
}

// The body as base64 text, a third larger than the bytes instead of the
// several times a list of numbers would take; api.js decodes it.
void fetch_read_body(Invocation inv) {
  auto rid = resource_id_arg(inv);
  if (!rid) return void(inv.resolver.reject(rid.error()));
  auto response = inv.app.resources().take<FetchResponse>(*rid);
  if (!response) return void(inv.resolver.reject(response.error()));
  const auto& body = (*response)->body;
  gchar* encoded = g_base64_encode(body.data(), body.size());
  std::string text(encoded);
  g_free(encoded);
  inv.resolver.resolve(std::move(text));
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

Plugin http_plugin() {
  Plugin plugin;
  plugin.name = "http";
  plugin.manifest = &manifests::http_manifest();
  plugin.commands["fetch"] = fetch;
  plugin.commands["fetch_send"] = fetch_send;
  plugin.commands["fetch_read_body"] = fetch_read_body;
  plugin.commands["fetch_cancel"] = fetch_cancel;
  return plugin;
}

}  // namespace webview::plugins
