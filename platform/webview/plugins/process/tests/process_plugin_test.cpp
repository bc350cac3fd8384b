/*
 * Tests the process plug-in through a headless app that grants both of its commands. "exit" must
 * answer null and end the loop with the given code, and must refuse codes that are missing, not
 * integers or outside int without ending anything. start_program must report why a program cannot
 * start. The restart test runs the probe program, which restarts itself once through the plug-in.
 * It then checks that the new instance got the same program and arguments and that the old one
 * ended through its normal shutdown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "start_program.hpp"
#include "system/testing/temp_dir.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/process.hpp"
#include "webview/testing/app.hpp"

extern char** environ;

namespace webview::testing {
namespace {

namespace fs = std::filesystem;

using sys::testing::read_file;

class ProcessPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh builder and app, so a code set by one test never carries into the
    // next.
    builder.plugin(plugins::process_plugin());
    auto context = small_context();
    // Both commands are granted so calls reach the plug-in's handlers instead of being refused by
    // the command authority.
    context.command_authority = granting({"plugin:process|exit", "plugin:process|restart"});
    app = start(builder, std::move(context));
  }

  Builder builder{modules::builtin_plugins()};
  std::unique_ptr<headless::RunningApp> app;
};

TEST_F(ProcessPlugin, ExitAnswersAndEndsTheLoopWithTheCode) {
  // The reply arrives even though the loop is ending, because exit_app sets the code first and
  // then resolves.
  auto reply = app->backend().invoke_and_wait({"plugin:process|exit", {{"code", 7}}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, Json(nullptr));
  EXPECT_EQ(app->stop(), 7);
}

// 4294967296 is 2^32, 18446744073709551615 is the largest unsigned 64-bit value (a JSON unsigned
// number that a signed read would wrap to -1) and -2147483649 is one below int's minimum. All
// three pass the 64-bit read but fail the int range check, while "7" and 1.5 already fail the
// integer read.
TEST_F(ProcessPlugin, ExitNeedsAnIntegerCodeThatFits) {
  const std::string prefix = "command plugin:process|exit ";
  const std::string out_of_range =
      prefix + "received an invalid argument `code`: expected an integer from -2147483648 to 2147483647";
  const struct {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(), prefix + "is missing its argument `code`"},
      {{{"code", "7"}}, prefix + "received an invalid argument `code`: expected an integer"},
      {{{"code", 1.5}}, prefix + "received an invalid argument `code`: expected an integer"},
      {{{"code", 4294967296}}, out_of_range},
      {{{"code", 18446744073709551615u}}, out_of_range},
      {{{"code", -2147483649}}, out_of_range},
  };
  for (const auto& c : cases) {
    auto reply = app->backend().invoke_and_wait({"plugin:process|exit", c.args});
    EXPECT_FALSE(reply.ok) << c.args.dump();
    EXPECT_EQ(reply.value, Json(c.error));
  }
  // An empty exit_code() shows that no rejected case set a code on the way.
  EXPECT_FALSE(app->backend().exit_code()) << "a refused exit must not end the app";
}

TEST(StartProgram, ReportsWhyAProgramCannotStart) {
  const sys::testing::TempDir scratch("start-program");
  const fs::path& folder = scratch.path();
  const fs::path plain = folder / "plain.txt";
  std::ofstream(plain) << "not a program";
  ::chmod(plain.c_str(), 0644);
  const struct {
    fs::path program;
    std::string error;
  } cases[] = {
      {folder / "missing", "cannot start " + (folder / "missing").string() + ": No such file or directory"},
      {plain, "cannot start " + plain.string() + ": Permission denied"},
      {folder, "cannot start " + folder.string() + ": Permission denied"},
      {fs::path(), "the running program file is unknown"},
  };
  for (const auto& c : cases) {
    // A one-element argument list makes "name" the name the program would run under, so only the
    // program path decides each error.
    auto started = plugins::process::start_program(c.program, {"name"});
    ASSERT_FALSE(started) << c.program;
    EXPECT_EQ(started.error(), c.error);
  }
}

// Runs the probe program, which restarts itself once through the plug-in.
TEST(Restart, TheNewInstanceGetsTheSameProgramAndArgumentsAndTheOldOneEndsNormally) {
  const sys::testing::TempDir scratch("restart-test");
  const fs::path& folder = scratch.path();
  // The name it runs under first, then its folder, then what must survive.
  const std::vector<std::string> arguments{"probe under another name", folder.string(), "two words", "",
                                           "--flag=x", "\xc3\xbcn\xc3\xaf", "\xff\xfe", "last"};
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t first = 0;
  // The arguments carry an empty string and one with a space, so any splitting or dropping would
  // show up in the comparison.
  ASSERT_EQ(posix_spawn(&first, RESTART_PROBE, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status));
  // When the first instance fails, the text it wrote to "first-failed" is printed with the
  // failure.
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(folder / "first-failed");
  // "atexit" is written only by the probe's atexit handler, so it shows the first instance ended
  // through a normal exit.
  EXPECT_EQ(read_file(folder / "first-ended"), "atexit");

  // The second instance is not our child; wait for what it writes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The probe writes "arguments" to a ".partial" name and renames it, so once the file exists it
  // is complete.
  while (!fs::exists(folder / "arguments") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(folder / "arguments")) << "the restarted instance never ran";

  std::vector<std::string> seen;
  const std::string joined = read_file(folder / "arguments");
  // Each argument was written followed by a NUL, so splitting at every NUL gives them back. For
  // example, "a\0\0b\0" gives "a", "", "b", and the final NUL ends the loop.
  for (std::size_t start = 0; start < joined.size();) {
    const auto end = joined.find('\0', start);
    seen.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(seen, arguments);
  // The canonical path is compared, so the probe's path still matches if it is relative or goes
  // through a link.
  EXPECT_EQ(fs::path(read_file(folder / "executable")), fs::canonical(RESTART_PROBE));
}

}  // namespace
}  // namespace webview::testing
