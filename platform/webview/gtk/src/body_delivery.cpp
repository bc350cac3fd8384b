/*
 * Answers the extension's take messages in the UI process. on_user_message checks that the view
 * shows an app page of a marked window, then takes the body from the channel. send_body writes the
 * body into a sealed memory file on a blocking worker and replies on the main loop with its size
 * and descriptor, or refuses with a reason. The message is referenced before leaving the main
 * thread and released after the reply. load_body_extension points WebKit at the extension folder
 * beside the backend's file, and deliver_bodies connects the handler with a heap channel copy that
 * free_channel deletes on disconnect.
 */
#include "body_delivery.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>

#include "body_messages.hpp"
#include "body_scheme.hpp"
#include "main_loop.hpp"
#include "webview/runtime.hpp"

namespace webview::gtk {
namespace {

void reply(WebKitUserMessage* message, WebKitUserMessage* answer) { webkit_user_message_send_reply(message, answer); }

void refuse(WebKitUserMessage* message, const std::string& why) {
  // The "(s)" reason reaches the page as the text argument of its callback.
  reply(message, webkit_user_message_new(kNoBodyMessage, g_variant_new("(s)", why.c_str())));
}

// Sealed, so the web process's mapping can neither change nor be cut short
// under the page.
std::expected<int, std::string> memory_file(const Bytes& body) {
  // Sealing is allowed at creation so that seals can be added once the writing is done.
  const int fd = memfd_create("webview-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::unexpected("no memory file for the body: " + std::string(std::strerror(errno)));
  // Partial writes and EINTR are retried. Any other failure closes the file and reports errno.
  for (std::size_t done = 0; done < body.size();) {
    const ssize_t wrote = write(fd, body.data() + done, body.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const std::string why = std::strerror(errno);
      close(fd);
      return std::unexpected("the body could not be written to its memory file: " + why);
    }
    done += static_cast<std::size_t>(wrote);
  }
  // The seals come only after every byte is written, because F_SEAL_WRITE blocks further writes.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// The file is filled off the main thread, so other replies keep flowing
// while a large body is written.
void send_body(WebKitUserMessage* message, std::shared_ptr<const Bytes> body) {
  rt::Runtime::shared().spawn_blocking_detached([message, body = std::move(body)]() mutable {
    const guint64 size = body->size();
    // An empty body makes no file. -1 marks this, and the reply then goes without a file list,
    // matching the extension's zero-size path.
    auto file = size ? memory_file(*body) : std::expected<int, std::string>(-1);
    body.reset();  // the bytes are in the file now
    post_to_main_loop([message, size, file = std::move(file)] {
      if (!file) {
        refuse(message, file.error());
      } else {
        GUnixFDList* files = nullptr;
        // The list takes ownership of the descriptor, so it is not closed here.
        if (*file >= 0) files = g_unix_fd_list_new_from_array(&*file, 1);
        reply(message, webkit_user_message_new_with_fd_list(kBodyMessage, g_variant_new("(t)", size), files));
        if (files) g_object_unref(files);
      }
      g_object_unref(message);
    });
  });
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  // Returning FALSE leaves other messages to other handlers.
  if (g_strcmp0(webkit_user_message_get_name(message), kTakeBodyMessage) != 0) return FALSE;
  const auto& channel = *static_cast<std::shared_ptr<BodyChannel>*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const char* id = "";
  // The id is borrowed from the message. A missing or wrongly typed parameter leaves it "".
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) g_variant_get(parameters, "(&s)", &id);
  const char* window = app_page_window(view);
  // A refused message still returns TRUE, so it counts as handled.
  if (!window) return refuse(message, "bodies go only to the app's own pages"), TRUE;
  auto body = channel->take(window, BodyDirection::to_page, id);
  if (!body) return refuse(message, "body " + std::string(id) + " does not exist or was already read"), TRUE;
  send_body(WEBKIT_USER_MESSAGE(g_object_ref(message)), std::move(body));
  return TRUE;
}

void free_channel(gpointer channel, GClosure*) { delete static_cast<std::shared_ptr<BodyChannel>*>(channel); }

// The file that holds this code: the backend module in the program, or the
// program itself when it links the backend.
std::filesystem::path backend_file() {
  Dl_info info{};
  // dladdr on a function of this file names the object that holds it. A relative or unknown name
  // falls back to /proc/self/exe, and if that link cannot be read the path is empty.
  if (dladdr(reinterpret_cast<void*>(&load_body_extension), &info) && info.dli_fname &&
      std::filesystem::path(info.dli_fname).is_absolute())
    return info.dli_fname;
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

void load_body_extension(WebKitWebContext* context) {
  const auto folder = backend_file().parent_path() / kExtensionFolder;
  // For a backend at /opt/app/lib/backend.so this is /opt/app/lib/webview-gtk-extension.
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void deliver_bodies(WebKitWebView* view, std::shared_ptr<BodyChannel> channel) {
  g_signal_connect_data(view, "user-message-received", G_CALLBACK(on_user_message),
                        new std::shared_ptr<BodyChannel>(std::move(channel)), free_channel, GConnectFlags{});
}

}  // namespace webview::gtk
