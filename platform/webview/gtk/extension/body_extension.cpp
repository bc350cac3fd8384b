// Loaded into the web process: hands the app's page its bodies as ArrayBuffers
// read at once from the memory file the backend sends, so none travels
// WebKit's IPC in 8 KiB pieces.
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>

#include "body_messages.hpp"

namespace {

using namespace webview::gtk;

// In the web process, each new main-frame document gets a global function that sends a body id to
// the view and later calls the page's callback with the result. take_body sends the take message,
// on_reply sorts the reply by its name, read_body copies the announced number of bytes from the
// attached file into a new ArrayBuffer, and answer calls done(buffer, undefined) or done(null,
// text). the_extension is set once at initialization, and take_body uses it to find the page whose
// id was bound into the function.
WebKitWebExtension* the_extension = nullptr;

// The bytes are read into a buffer the engine makes: one over outside memory
// would need the engine's guard for such buffers switched off.
JSCValue* read_body(JSCContext* context, WebKitUserMessage* reply, const char** failure) {
  guint64 size = 0;
  // The reply carries the body's size as its single "(t)" parameter.
  g_variant_get(webkit_user_message_get_parameters(reply), "(t)", &size);
  JSCValue* constructor = jsc_context_get_value(context, "ArrayBuffer");
  JSCValue* buffer = jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE);
  g_object_unref(constructor);
  // An empty body comes with no file, so the zero-length buffer is returned without looking at the
  // file list.
  if (size == 0) return buffer;
  auto* data = static_cast<char*>(buffer ? jsc_value_array_buffer_get_data(buffer, nullptr) : nullptr);
  GUnixFDList* files = webkit_user_message_get_fd_list(reply);
  // Reading needs both the buffer's memory and exactly one file. Otherwise fd stays -1, done stays
  // 0 below size, and the call fails.
  const int fd = data && files && g_unix_fd_list_get_length(files) == 1 ? g_unix_fd_list_get(files, 0, nullptr) : -1;
  guint64 done = 0;
  while (fd >= 0 && done < size) {
    // Each pass reads at offset done, so it resumes after the bytes already copied. An error other
    // than EINTR, or a return of 0 from a file shorter than announced, leaves done below size.
    const ssize_t got = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<guint64>(got);
  }
  if (fd >= 0) close(fd);
  if (done == size) return buffer;
  if (buffer) g_object_unref(buffer);
  // Sets the failure text for on_reply to pass to the page, and returns null.
  return *failure = "the body could not be read", nullptr;
}

void answer(JSCValue* done, JSCValue* buffer, const char* failure) {
  JSCContext* context = jsc_value_get_context(done);
  JSCValue* text = failure ? jsc_value_new_string(context, failure) : jsc_value_new_undefined(context);
  JSCValue* none = jsc_value_new_null(context);
  JSCValue* result = jsc_value_function_call(done, JSC_TYPE_VALUE, buffer ? buffer : none, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  if (result) g_object_unref(result);
  g_object_unref(none);
  g_object_unref(text);
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
  JSCValue* done = static_cast<JSCValue*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  const char* failure = nullptr;
  JSCValue* buffer = nullptr;
  if (!reply) {
    // error->message stays valid until g_error_free, which runs only after answer.
    failure = error->message;
  } else if (g_strcmp0(webkit_user_message_get_name(reply), kBodyMessage) == 0) {
    buffer = read_body(jsc_value_get_context(done), reply, &failure);
  } else {
    GVariant* reason = webkit_user_message_get_parameters(reply);
    failure = "the body was refused";
    // The reason is borrowed with "&s" from the reply, which is released only after answer has
    // used it.
    if (reason && g_variant_is_of_type(reason, G_VARIANT_TYPE("(s)"))) g_variant_get(reason, "(&s)", &failure);
  }
  answer(done, buffer, failure);
  if (buffer) g_object_unref(buffer);
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  // Drops the reference that take_body took on done.
  g_object_unref(done);
}

void take_body(const char* id, JSCValue* done, gpointer page_id) {
  if (!jsc_value_is_function(done)) return;
  // If the page is gone, nothing is sent and done is never called.
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, GPOINTER_TO_SIZE(page_id));
  if (!page) return;
  // A missing id is sent as the empty string.
  WebKitUserMessage* message = webkit_user_message_new(kTakeBodyMessage, g_variant_new("(s)", id ? id : ""));
  // done is held by a reference until on_reply has answered.
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, g_object_ref(done));
}

// Each new document of a main frame gets the function; frames inside it and
// other worlds do not.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // The page id is bound as the function's user data, and its two arguments arrive as a C string
  // and a JSCValue.
  JSCValue* take = jsc_value_new_function(context, kTakeBodyFunction, G_CALLBACK(take_body),
                                          GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 2,
                                          G_TYPE_STRING, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kTakeBodyFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, take);
  g_object_unref(global);
  g_object_unref(take);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
