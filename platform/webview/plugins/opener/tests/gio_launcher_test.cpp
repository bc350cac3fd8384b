// The system launcher against real peers: a desktop entry that GIO picks as
// the default handler of a test scheme, and a file manager on a private
// session bus.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "system/testing/temp_dir.hpp"
#include "webview/plugins/opener.hpp"

namespace webview::plugins {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using sys::testing::write_file;

// A dbus-daemon of our own, without service files, so nothing starts on demand.
class PrivateBus {
 public:
  // Writes a bus config that listens on a unix socket under the given folder and allows every
  // send, every eavesdrop and every name. It then starts dbus-daemon in the foreground and reads
  // back the address the daemon prints.
  explicit PrivateBus(const fs::path& folder) {
    const fs::path config = folder / "bus.conf";
    write_file(config, "<busconfig><type>session</type><listen>unix:tmpdir=" + folder.string() +
                           "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>");
    // The child's stdout is sent into this pipe so that --print-address output reaches the parent.
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // In the child, exit status 127 means dbus-daemon could not be executed. _exit skips the
    // copied parent's atexit handlers and stream flushes.
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config.string()).c_str(), "--nofork",
               "--print-address", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    // One read is expected to hold the whole address line. The write end is closed first, so a
    // child that dies makes read return 0 instead of blocking.
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    ::close(out[0]);
    if (n <= 0) throw std::runtime_error("dbus-daemon did not start");
    address_.assign(buffer, static_cast<std::size_t>(n));
    // Strips the trailing newline so the address can go straight into DBUS_SESSION_BUS_ADDRESS.
    // For "unix:path=/x\n", find_last_not_of gives the index of 'x', and the erase starts one past
    // it.
    address_.erase(address_.find_last_not_of('\n') + 1);
  }
  // Sending SIGTERM and then waiting means neither a running daemon nor a zombie outlives the
  // fixture.
  ~PrivateBus() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Introspection data for the one method the launcher calls, with the same (as, s) signature the
// launcher sends.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
    "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";

// Owns org.freedesktop.FileManager1 on the bus and records what it is asked
// to show; serves from a main loop on a thread of its own.
class FakeFileManager {
 public:
  // Blocks until the serving thread has either taken the name or failed to reach the bus. On
  // failure, get() rethrows the exception that serve set. ready is captured by reference because
  // the constructor does not return before serve has used it.
  explicit FakeFileManager(const std::string& address) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    started.get();
  }
  // Quits the loop from this thread. The serving thread then frees its objects and ends before
  // join returns.
  ~FakeFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Returns a copy under the lock, because the serving thread appends to the list concurrently.
  std::vector<std::string> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  // Records each URI of a ShowItems call in order and answers every method call with an empty
  // reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* manager = static_cast<FakeFileManager*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      g_autoptr(GVariantIter) uris = nullptr;
      const gchar* startup = nullptr;
      // "&s" borrows the startup string from parameters without copying it. The URI iterator is
      // freed by g_autoptr.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      std::lock_guard lock(manager->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) manager->shown_.emplace_back(uri);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Runs on the serving thread. A private context is made thread-default so this thread's loop
  // dispatches the connection's callbacks.
  void serve(const std::string& address, std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // These flags make the connection authenticate as a client and register with the bus as a
    // message-bus peer, so it can own names.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) {
      ready.set_exception(std::make_exception_ptr(std::runtime_error("cannot reach the private bus")));
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    // The table is static so it outlives the registration. Its entries are the method-call,
    // get-property and set-property handlers.
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // RequestName with flags 0 takes the name on the otherwise empty bus before ready is set.
    // show_item can therefore reach this object as soon as the constructor returns.
    g_autoptr(GVariant) owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ready.set_value();
    g_main_loop_run(loop_);
    // Cleanup runs only after the loop quits, roughly in reverse order of creation.
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Set on the serving thread before ready is signalled and read by the destructor afterwards; the
  // promise orders the two.
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
};

// Every test runs in a process of its own, so the desktop set up here is the
// first and only one GIO sees.
class SystemLauncher : public ::testing::Test {
 protected:
  // Points every XDG data and config lookup at the temp folder, and the system directories at a
  // folder that is never created. GIO then sees only the desktop entry and mimeapps.list that a
  // test writes.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    // The bus starts here, and DBUS_SESSION_BUS_ADDRESS is set before any launcher call, because
    // g_bus_get_sync reads that variable.
    bus = std::make_unique<PrivateBus>(root);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  }
  // Stops the daemon before the temp folder it listens in is removed.
  void TearDown() override { bus.reset(); }

  sys::testing::TempDir folder{"gio-launcher"};
  const fs::path root = folder.path();
  std::unique_ptr<PrivateBus> bus;
  // Created before SetUp runs, which works because GioLauncher reads the environment only when its
  // methods are called.
  std::shared_ptr<Launcher> launcher = system_launcher();
};

TEST_F(SystemLauncher, HandsTheAddressToTheSchemesDefaultHandler) {
  const fs::path opened = root / "opened";
  const fs::path handler = root / "handler.sh";
  // The handler writes its first argument to a .part file and renames it, so the test never reads
  // a half-written file.
  write_file(handler, "#!/bin/sh\nprintf '%s' \"$1\" > " + opened.string() + ".part && mv " + opened.string() +
                          ".part " + opened.string() + "\n");
  // owner_all gives the owner read, write and execute, so GIO can run the script.
  fs::permissions(handler, fs::perms::owner_all);
  write_file(root / "data/applications/tvtest-handler.desktop",
             "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler.string() +
                 " %u\nMimeType=x-scheme-handler/tvtest;\n");
  // Makes the desktop entry the default handler for the test scheme.
  write_file(root / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/tvtest=tvtest-handler.desktop\n");

  auto result = launcher->open_uri("tvtest://share?text=a%20b");
  ASSERT_TRUE(result) << result.error();
  // Polls up to 1200 times at 50 ms, which is a 60-second limit, because the handler runs as a
  // separate process after open_uri has returned.
  for (int i = 0; i < 1200 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(opened);
  // The handler receives the URI unchanged, with its percent escapes intact.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "tvtest://share?text=a%20b");

  // No desktop entry handles this scheme, so GIO fails, and the text starts with open_uri's
  // context.
  auto unknown = launcher->open_uri("tvnothing://x");
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error(), StartsWith("could not open tvnothing://x: "));
}

TEST_F(SystemLauncher, AsksTheFileManagerOnTheSessionBus) {
  const fs::path item = root / "saved file.txt";
  write_file(item, "x");
  // No one owns the file manager name yet, and the private bus has no service files, so the call
  // fails instead of starting a service.
  auto missing = launcher->show_item(item);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("the file manager did not answer: "));

  FakeFileManager manager(bus->address());
  auto shown = launcher->show_item(item);
  ASSERT_TRUE(shown) << shown.error();
  // The expected URI is built by the same call show_item uses, so the space is escaped the same
  // way in both.
  g_autofree gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
  EXPECT_THAT(manager.shown(), ElementsAre(std::string(uri)));
}

}  // namespace
}  // namespace webview::plugins
