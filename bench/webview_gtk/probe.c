/* Preloaded into either program under test (LD_PRELOAD): prints "loaded
 * <monotonic ns>" at the first page's load-finished and, when BENCH_IPC names
 * a script (round_trips.js), runs it in that page as the body of an async
 * function and prints "result ipc <its result>". It links nothing: every toolkit function is looked up when
 * first needed, so a process that has no web view (the dump server) loads no
 * toolkit through it, and the variable is dropped so no child inherits it. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct _WebKitWebView WebKitWebView;
typedef void (*Callback)(void);

static int watching;
static char *round_trips;

/* Through the web engine's library, which also reaches the toolkit's: the
 * program loads them in a local scope of their own, out of RTLD_DEFAULT's
 * and RTLD_NEXT's reach. */
static void *lookup(const char *name) {
  static void *engine;
  if (!engine) engine = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return engine ? dlsym(engine, name) : NULL;
}

static void print_line(const char *text) {
  (void)!write(STDOUT_FILENO, text, __builtin_strlen(text));
}

static void on_measured(void *view, void *result, void *data) {
  (void)data;
  void *(*finish)(void *, void *, void **) = lookup("webkit_web_view_call_async_javascript_function_finish");
  double (*to_double)(void *) = lookup("jsc_value_to_double");
  void *error = NULL;
  void *value = finish(view, result, &error);
  char line[64];
  snprintf(line, sizeof line, value ? "result ipc %.2f\n" : "result ipc failed\n", value ? to_double(value) : 0.0);
  print_line(line);
}

static void on_load_changed(WebKitWebView *view, int event, void *data) {
  (void)data;
  enum { kLoadFinished = 3 };
  if (event != kLoadFinished || watching > 1) return;
  watching = 2;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  snprintf(line, sizeof line, "loaded %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  print_line(line);
  if (!round_trips) return;
  void (*call)(WebKitWebView *, const char *, long, void *, const char *, const char *, void *,
               void (*)(void *, void *, void *), void *) = lookup("webkit_web_view_call_async_javascript_function");
  call(view, round_trips, -1, NULL, NULL, NULL, NULL, on_measured, NULL);
}

void webkit_web_view_load_uri(WebKitWebView *view, const char *uri) {
  void (*load)(WebKitWebView *, const char *) = lookup("webkit_web_view_load_uri");
  if (!watching) {
    watching = 1;
    unsigned long (*connect)(void *, const char *, Callback, void *, void *, int) = lookup("g_signal_connect_data");
    connect(view, "load-changed", (Callback)on_load_changed, NULL, NULL, 0);
  }
  load(view, uri);
}

static char *read_file(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) return NULL;
  static char text[1 << 16];
  size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = 0;
  return text;
}

__attribute__((constructor)) static void start(void) {
  const char *script = getenv("BENCH_IPC");
  if (script) round_trips = read_file(script);
  unsetenv("BENCH_IPC");
  unsetenv("LD_PRELOAD");
}
