/*
 * Lets the app's pages post bodies to their window's channel over a custom scheme. on_body_request
 * admits only a POST to the scheme's root, from a marked view whose page and Origin are the app
 * origin. accept_upload then reads the request body asynchronously in 1 MiB pieces. At the end the
 * body is stored with put_posted and the new id is the text answer. An Upload owns the request
 * reference and the body stream between reads: on_read takes ownership of it, then either frees it
 * on finishing or passes it on to read_more. mark_body_owner sets the label that app_page_window
 * reads, and body_delivery uses app_page_window too.
 */
#include "body_scheme.hpp"

#include <libsoup/soup.h>

#include <string_view>

#include "app_origin.hpp"

namespace webview::gtk {
namespace {

// Key of the window label kept in the web view's object data.
constexpr const char* kOwnerKey = "webview-body-owner";
// Posted bodies are read in pieces of this size, off the main thread for
// streams that cannot be polled.
constexpr gsize kReadChunk = gsize{1} << 20;

void respond(WebKitURISchemeRequest* request, guint status, GBytes* body, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  // The page is of another origin than the channel.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_text(WebKitURISchemeRequest* request, guint status, std::string_view text) {
  GBytes* body = g_bytes_new(text.data(), text.size());
  respond(request, status, body, "text/plain; charset=utf-8");
  g_bytes_unref(body);
}

// The window whose app page made the request, or null. The Origin header
// keeps out frames of other origins inside the app's page.
const char* requesting_window(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view) return nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (!origin || std::string_view(origin) != kAppOrigin) return nullptr;
  return app_page_window(view);
}

struct Upload {
  WebKitURISchemeRequest* request;
  // Owned by the Upload and released in its destructor, together with the request reference.
  GInputStream* stream;
  std::shared_ptr<BodyChannel> channel;
  std::string window;
  std::shared_ptr<Bytes> bytes = std::make_shared<Bytes>();

  ~Upload() {
    g_object_unref(stream);
    g_object_unref(request);
  }
};

void read_more(Upload* upload);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Retaking ownership frees the Upload on every return. Only the path that reads further releases
  // it.
  std::unique_ptr<Upload> upload(static_cast<Upload*>(data));
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!chunk) {
    respond_text(upload->request, 400, std::string("the body could not be read: ") + error->message);
    // The message is copied into the response before the error is freed.
    return g_error_free(error);
  }
  gsize size = 0;
  const auto* piece = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
  // A zero-length read marks the end of the request body.
  if (size == 0) {
    g_bytes_unref(chunk);
    const std::string id = upload->channel->put_posted(upload->window, std::move(upload->bytes));
    return respond_text(upload->request, 200, id);
  }
  // The check runs before appending, so the stored body never exceeds kMaxChannelBodyBytes. With
  // 10 bytes left, a full 1 MiB piece ends the upload with 413.
  if (upload->bytes->size() + size > kMaxChannelBodyBytes) {
    g_bytes_unref(chunk);
    return respond_text(upload->request, 413,
                        "the request body is larger than " + std::to_string(kMaxChannelBodyBytes) + " bytes");
  }
  upload->bytes->insert(upload->bytes->end(), piece, piece + size);
  g_bytes_unref(chunk);
  read_more(upload.release());
}

void read_more(Upload* upload) {
  g_input_stream_read_bytes_async(upload->stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_read, upload);
}

void accept_upload(WebKitURISchemeRequest* request, std::shared_ptr<BodyChannel> channel, std::string window) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body still stores an empty body and returns an id.
  if (!stream) return respond_text(request, 200, channel->put_posted(window, std::make_shared<Bytes>()));
  auto* upload = new Upload{g_object_ref(request), stream, std::move(channel), std::move(window)};
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // Space is reserved only for a positive Content-Length within the limit, so a large claimed
  // length allocates nothing up front, and the limit is still checked piece by piece.
  if (const goffset length = headers ? soup_message_headers_get_content_length(headers) : 0;
      length > 0 && static_cast<std::size_t>(length) <= kMaxChannelBodyBytes)
    upload->bytes->reserve(static_cast<std::size_t>(length));
  read_more(upload);
}

void on_body_request(WebKitURISchemeRequest* request, gpointer data) {
  std::shared_ptr<BodyChannel> channel = *static_cast<std::shared_ptr<BodyChannel>*>(data);
  const char* window = requesting_window(request);
  if (!window) return respond_text(request, 403, "the body channel serves only the app's own pages");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // "/abc" gives the id "abc" and is refused below. Only "/" or a path not starting with '/'
  // leaves the id empty.
  const std::string_view id = path && *path == '/' ? std::string_view(path + 1) : std::string_view();
  if (!method || std::string_view(method) != "POST" || !id.empty())
    return respond_text(request, 405, "the body channel takes bodies by POST to its root");
  accept_upload(request, std::move(channel), window);
}

void free_channel(gpointer channel) { delete static_cast<std::shared_ptr<BodyChannel>*>(channel); }

}  // namespace

void register_body_scheme(WebKitWebContext* context, std::shared_ptr<BodyChannel> channel) {
  const std::string scheme(kBodyChannelScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_body_request,
                                         new std::shared_ptr<BodyChannel>(std::move(channel)), free_channel);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void mark_body_owner(WebKitWebView* view, const std::string& label) {
  // The view owns a copy of the label, freed with g_free when it is replaced or the view is
  // destroyed.
  g_object_set_data_full(G_OBJECT(view), kOwnerKey, g_strdup(label.c_str()), g_free);
}

const char* app_page_window(WebKitWebView* view) {
  const char* page = webkit_web_view_get_uri(view);
  if (!page || !is_app_address(page)) return nullptr;
  // A view never marked gives null even while it shows an app page.
  return static_cast<const char*>(g_object_get_data(G_OBJECT(view), kOwnerKey));
}

}  // namespace webview::gtk
