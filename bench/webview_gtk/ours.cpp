// The framework on the GTK backend with the page of the bare program, for the
// comparison: the same output lines, the same end.
// Usage: bench_webview_gtk_ours PAGE [ipc].
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

#include "webview/api_scripts.hpp"
#include "webview/builder.hpp"
#include "webview/invoke.hpp"

namespace {

using namespace webview;

// Every path answers with the one page.
class PageProvider final : public AssetProvider {
 public:
  // Answers every key with a copy of the same page. It lists no assets and gives no digests.
  explicit PageProvider(std::string page) : page_(std::move(page)) {}
  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view) const override {
    return std::vector<std::uint8_t>(page_.begin(), page_.end());
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override { return {}; }

 private:
  std::string page_;
};

void write_line(const std::string& line) {
  // An unbuffered write to the descriptor lets the reading side see each line at once. The byte
  // count written is ignored.
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, line.data(), line.size());
}

void print_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds on the monotonic clock, in the same "loaded" line format as the probe. It prints
  // at every finished load, not only the first.
  write_line("loaded " + std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec) + "\n");
}

// The benchmark watches the view itself; the framework has no such hook.
void watch_load() {
  // Only top-level windows that exist when setup runs are scanned, and only a direct web-view
  // child of each gets the handler.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next)
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data)); child && WEBKIT_IS_WEB_VIEW(child))
      g_signal_connect(child, "load-changed", G_CALLBACK(print_loaded), nullptr);
  g_list_free(toplevels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    write_line(std::string("usage: ") + argv[0] + " PAGE [ipc]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file) return 1;

  GeneratedContext context;
  context.config.identifier = "com.example.webview-bench";
  WindowConfig window;
  // Any second argument, whatever its value, selects the "#ipc" fragment.
  window.url = argc > 2 ? "index.html#ipc" : "index.html";
  context.config.app.windows.push_back(window);
  context.assets = std::make_unique<PageProvider>(std::move(page));
  context.global_api_scripts = global_api_scripts();

  Builder builder;
  builder.invoke_handler([](Invocation& call) {
    if (call.command == "share_available") return call.resolver.resolve(true), true;
    // Commands other than share_available and result are reported as unhandled.
    if (call.command != "result") return false;
    write_line("result " + call.args.value("text", std::string()) + "\n");
    return call.resolver.resolve(nullptr), true;
  });
  builder.setup([](AppHandle app) -> std::expected<void, std::string> {
    watch_load();
    // The detached thread blocks on stdin until EOF and then ends the app, the same end as the
    // bare program.
    std::thread([app] {
      while (std::fgetc(stdin) != EOF) {
      }
      app.exit(0);
    }).detach();
    return {};
  });
  auto ran = builder.run(std::move(context));
  // Whatever run returns here is printed as an error, and the program exits with 1.
  write_line("bench: " + ran.error() + "\n");
  return 1;
}
