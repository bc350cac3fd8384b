/* A bare WebKitGTK window, the baseline the backend is measured against: the
 * page from the same kind of custom scheme, and a message handler answering
 * each message with one script.
 * Usage: bench_webview_gtk_bare PAGE [ipc]. Prints "loaded <monotonic ns>" at
 * the page's load-finished, and the page's "result ..." lines; ends when its
 * standard input closes. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static GBytes *page;

static void print_loaded(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("loaded %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  fflush(stdout);
}

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(page), "text/html");
  g_object_unref(stream);
}

static void on_message(WebKitUserContentManager *content, WebKitJavascriptResult *result, gpointer view) {
  (void)content;
  char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (g_str_has_prefix(text, "result ")) {
    printf("%s\n", text);
    fflush(stdout);
  } else {
    char *script = g_strdup_printf("window.__bareResolve(%s);", text);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
  }
  g_free(text);
}

static gboolean on_stdin(gint fd, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char buffer[256];
  if (read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PAGE [ipc]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  gchar *contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &contents, &length, NULL)) return 1;
  page = g_bytes_new_take(contents, length);

  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL);
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(view, "load-changed", G_CALLBACK(print_loaded), NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 2 ? "app://localhost/index.html#ipc" : "app://localhost/index.html");

  g_unix_fd_add(0, G_IO_IN | G_IO_HUP, on_stdin, NULL);
  gtk_main();
  return 0;
}
