/*
 * Answers requests for the app scheme away from the main thread. on_app_request copies the gate
 * and path and hands the work to the request pool. There answer_for asks the host through the
 * gate, and the Answer is posted back to the main loop, where finish turns it into a WebKit
 * response with explicit headers. The registration keeps a heap copy of the gate's shared_ptr,
 * freed by free_gate, and register_app_scheme returns another copy so the backend can close the
 * gate.
 */
#include "app_scheme.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <vector>

#include "app_origin.hpp"
#include "asset_stream.hpp"
#include "main_loop.hpp"
#include "request_pool.hpp"
#include "system/panic.hpp"

namespace webview::gtk {
namespace {

// Carries the moved-out fields of a served asset. Error answers have a text body and no policy.
struct Answer {
  guint status = 200;
  std::string content_type;
  AssetBody body;
  std::optional<std::string> content_security_policy;
};

Answer error_answer(guint status, std::string_view text) {
  return {status, "text/plain; charset=utf-8", std::vector<std::uint8_t>(text.begin(), text.end()), std::nullopt};
}

// Runs on a worker thread.
Answer answer_for(const HostGate& gate, std::string_view path) {
  try {
    auto served = gate.serve(path);
    // An empty outer optional means the gate is closed, giving 503. An inner error gives 404 with
    // the host's text.
    if (!served) return error_answer(503, "the app is shutting down");
    if (!*served) return error_answer(404, served->error());
    ServedAsset& asset = **served;
    Answer answer{200, std::move(asset.mime_type), std::move(asset.body), std::move(asset.content_security_policy)};
    // The resolver hands out pages as UTF-8 text; say so, or WebKit guesses.
    if (asset.key.ends_with(".html")) answer.content_type += "; charset=utf-8";
    return answer;
  } catch (...) {
    const auto error = std::current_exception();
    sys::report_escaped(error, "app request");
    return error_answer(500, sys::describe_exception(error));
  }
}

// Main thread.
void finish(WebKitURISchemeRequest* request, Answer answer) {
  // The size is taken before the body is moved into the stream.
  const auto size = static_cast<gint64>(body_size(answer.body));
  GInputStream* stream = asset_stream_new(std::move(answer.body));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // Given headers replace WebKit's own, so the type is one of them too: the
  // page reads it from the response.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (answer.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  // A copy of the gate, so it stays alive for this request even if the registration's copy is
  // freed meanwhile.
  std::shared_ptr<HostGate> gate = *static_cast<std::shared_ptr<HostGate>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Keeps the request alive across both threads until the main-loop task releases it.
  g_object_ref(request);
  // The path is copied into an owned string, and a null path becomes "/".
  serve_on_request_pool([gate = std::move(gate), request, path = std::string(path ? path : "/")] {
    Answer answer = answer_for(*gate, path);
    post_to_main_loop([request, answer = std::move(answer)]() mutable {
      finish(request, std::move(answer));
      g_object_unref(request);
    });
  });
}

void free_gate(gpointer gate) { delete static_cast<std::shared_ptr<HostGate>*>(gate); }

}  // namespace

std::shared_ptr<HostGate> register_app_scheme(WebKitWebContext* context, BackendHost& host) {
  auto gate = std::make_shared<HostGate>(host);
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_app_request,
                                         new std::shared_ptr<HostGate>(gate), free_gate);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Returned so the caller can close the gate on shutdown.
  return gate;
}

}  // namespace webview::gtk
