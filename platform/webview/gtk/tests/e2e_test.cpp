// The test host as its own process in a real window: the page's calls, and a
// screenshot that shows the page was drawn.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "webview/geometry.hpp"
#include "webview/json.hpp"

// Passed to posix_spawn so the host inherits this process's environment.
extern char** environ;

namespace webview::gtk::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The host with its standard input and output on pipes.
class HostProcess {
 public:
  // If either pipe fails, pid_ stays -1 and started() reports false.
  HostProcess() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The originals are O_CLOEXEC, but dup2 clears that flag on the copies, so the child keeps
    // only its standard input and output.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(TEST_HOST_PATH), nullptr};
    if (posix_spawn(&pid_, TEST_HOST_PATH, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so closing stdin_ gives the host end-of-file and the
    // host's exit gives end-of-file on stdout_.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~HostProcess() {
    close_stdin();
    if (stdout_ >= 0) close(stdout_);
    // A host not seen to exit is killed and reaped, so no child outlives the test.
    if (pid_ > 0 && !exit_status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }

  // The next line starting with `prefix`, without it, or nothing by `deadline`.
  std::optional<std::string> line_starting(std::string_view prefix, Clock::time_point deadline) {
    for (;;) {
      // Complete lines already buffered are taken first; lines without the prefix are discarded,
      // and a partial line stays buffered for the next read.
      for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.starts_with(prefix)) return line.substr(prefix.size());
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd ready{stdout_, POLLIN, 0};
      // A spent deadline, a poll timeout or error, and end-of-file or a read error (below) all
      // give nullopt.
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t got = read(stdout_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  void close_stdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

  // The exit status, once it ended by `deadline`.
  std::optional<int> wait_until(Clock::time_point deadline) {
    while (!exit_status_ && Clock::now() < deadline) {
      int status = 0;
      // WNOHANG keeps this from blocking; death by a signal is reported as -1, and the loop sleeps
      // 50 ms between checks.
      if (waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      else std::this_thread::sleep_for(50ms);
    }
    return exit_status_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
  std::optional<int> exit_status_;
};

// Pixels packed three bytes each, row after row, as read_png fills them.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  // The share of pixels within a small distance of the colour.
  double share_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    if (rgb.empty()) return 0;
    std::size_t near = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      near += std::abs(rgb[i] - r) <= 3 && std::abs(rgb[i + 1] - g) <= 3 && std::abs(rgb[i + 2] - b) <= 3;
    return static_cast<double>(near) / (rgb.size() / 3);
  }
};

std::optional<Picture> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  // The format is set before sizing, so PNG_IMAGE_SIZE gives width × height × 3; the row stride of
  // 0 below means packed rows.
  Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

// Shoots the window until the page shows in it (drawing may lag a little
// behind the page's report) or a minute passes.
std::optional<Picture> screenshot(NativeHandle window, const std::filesystem::path& path) {
  // Captures the X window by its numeric id with ImageMagick's import; a failed capture is simply
  // retried after the pause.
  const std::string command = "import -window " + std::to_string(window) + " " + path.string();
  std::optional<Picture> picture;
  for (auto deadline = Clock::now() + 60s; Clock::now() < deadline; std::this_thread::sleep_for(250ms)) {
    if (std::system(command.c_str()) != 0) continue;
    picture = read_png(path);
    // Stops once more than half the pixels match the page background; if that never happens, the
    // last picture is still returned for the test's own checks to report.
    if (picture && picture->share_of(0x1f, 0x8a, 0x70) > 0.5) break;
  }
  return picture;
}

TEST(EndToEnd, TheHostAnswersThePageThroughTheRealBridgeAndDrawsIt) {
  HostProcess host;
  ASSERT_TRUE(host.started());
  // Waits up to three minutes for the "report " line carrying the page's JSON.
  const auto line = host.line_starting("report ", Clock::now() + 180s);
  ASSERT_TRUE(line) << "the page never reported";
  const Json report = Json::parse(*line);

  EXPECT_EQ(report["share"], (Json{{"ok", true}, {"value", true}}));
  EXPECT_EQ(report["unknown"], (Json{{"ok", false}, {"value", "Command no_such_command not found"}}));
  EXPECT_EQ(report["refused"], (Json{{"ok", false}, {"value", "Command plugin:probe|poke not allowed by ACL"}}));
  EXPECT_EQ(report["probeScript"], "after the core");
  EXPECT_EQ(report["secure"], true);
  ASSERT_TRUE(report.contains("window")) << report;

  // The window's native handle comes from the page's own report.
  const auto shot = screenshot(report["window"].get<NativeHandle>(), std::filesystem::path(SCREENSHOT_DIR) / "e2e-window.png");
  ASSERT_TRUE(shot) << "no screenshot of the window";
  EXPECT_EQ(shot->width, 640u);
  EXPECT_EQ(shot->height, 480u);
  // The page's background around its white box: not a blank window.
  EXPECT_GT(shot->share_of(0x1f, 0x8a, 0x70), 0.5);
  EXPECT_GT(shot->share_of(0xff, 0xff, 0xff), 0.2);

  host.close_stdin();
  // Closing its input is expected to make the host end with status 0 within a minute.
  EXPECT_EQ(host.wait_until(Clock::now() + 60s), 0);
}

}  // namespace
}  // namespace webview::gtk::testing
