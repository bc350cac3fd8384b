// The program's crash reporting end to end: a test build of the program, its
// dump server, a loopback ingest server and lldb.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <pwd.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/ingest_server.hpp"
#include "system/testing/child_process.hpp"
#include "system/testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Requests = std::vector<nlohmann::json>;
using sys::testing::ChildProcess;
using sentry::testing::items_of_type;

// Matched exactly against an event's message.formatted; both the application and its dump server
// send it when the smoke-test variable is on.
constexpr const char* kSmokeMessage = "Tessavondri native Sentry smoke test";
// Start of the single stderr line written when the reporter cannot start; the same line, less its
// newline, also comes back as an event's message.
constexpr const char* kFailurePrefix = "failed to start Sentry minidump reporter: ";

// An event counts as the dump server's only when its extra carries event.process equal to
// "crash-reporter"; a missing extra or key yields "" and so counts as the application's.
bool from_dump_server(const nlohmann::json& event) {
  return event.contains("extra") && event["extra"].value("event.process", "") == "crash-reporter";
}

// Events without a message, such as exception events, are skipped; the text must match in full,
// not as a prefix.
std::vector<nlohmann::json> events_with_message(const Requests& requests, const std::string& text) {
  std::vector<nlohmann::json> out;
  for (const auto& event : items_of_type(requests, "event")) {
    if (event.contains("message") && event["message"]["formatted"] == text) out.push_back(event);
  }
  return out;
}

// Tests wait for this because the application's exited update is the last thing a clean run sends.
bool has_exited_session(const Requests& requests) {
  const auto sessions = items_of_type(requests, "session");
  return std::ranges::any_of(sessions, [](const auto& s) { return s["status"] == "exited"; });
}

// The run's session: started by the application, ended by the dump server as
// crashed with the crash counted, and never also as exited.
void expect_crashed_once(const Requests& requests, const nlohmann::json& closing) {
  // closing is the session update the dump server sends alongside the minidump.
  EXPECT_EQ(closing["status"], "crashed");
  EXPECT_EQ(closing["errors"], 1);
  EXPECT_EQ(closing["attrs"]["release"], "com.tessavondri.app@1.4.1");
  const auto sessions = items_of_type(requests, "session");
  // Counts only updates of this run's session id, so leftovers from earlier runs in the same
  // server do not count.
  const auto of_run = [&](const char* status) {
    return std::ranges::count_if(sessions, [&](const auto& s) { return s["sid"] == closing["sid"] && s["status"] == status; });
  };
  EXPECT_EQ(of_run("crashed"), 1);
  EXPECT_EQ(of_run("exited"), 0);
  // An init update with the same sid shows the application's own start of the session reached the
  // service before the crash.
  EXPECT_TRUE(std::ranges::any_of(sessions, [&](const auto& s) { return s["sid"] == closing["sid"] && s["init"] == true; }))
      << "the service never heard the session start";
}

// Release and environment must be these fixed values even though the fixture sets SENTRY_RELEASE
// and SENTRY_ENVIRONMENT to others; the os and arch tags are likewise fixed strings, whatever host
// runs the test.
void expect_program_settings(const nlohmann::json& event) {
  EXPECT_EQ(event["release"], "com.tessavondri.app@1.4.1");
  EXPECT_EQ(event["environment"], "production");
  EXPECT_EQ(event["tags"]["native.layer"], "cpp");
  EXPECT_EQ(event["tags"]["native.os"], "windows");
  EXPECT_EQ(event["tags"]["native.arch"], "x86_64");
}

// Opens the dump as a core file (-c) and runs one batch command; the path and command are wrapped
// in single quotes, so neither may contain one.
std::string run_lldb(const std::filesystem::path& dump, const std::string& command) {
  // lldb's embedded Python must not meet another Python's settings.
  return sys::testing::command_output("env -i PATH=/usr/bin:/bin HOME=/tmp lldb --no-lldbinit -c '" + dump.string() +
                                     "' --batch -o '" + command + "'");
}

// An account nobody uses, for what another user may or may not do.
uid_t unused_uid() {
  // Offsetting by the pid spreads concurrent test processes over different accounts; pid 12345
  // gives 12345 % 3000 = 345, so the search starts at 61345 and steps past any uid with a passwd
  // entry.
  uid_t uid = 61000 + static_cast<uid_t>(::getpid() % 3000);
  while (::getpwuid(uid) != nullptr) ++uid;
  // Callers use the same number as the group id.
  return uid;
}

// Whether another account can open the path for reading, tried in a child
// that has become that account.
bool readable_by_another_account(const std::filesystem::path& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const uid_t uid = unused_uid();
    // The group goes first, because after setuid the child may no longer change it; exit code 2
    // marks a failed switch, kept apart from an unreadable file.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    // Exit 0 means the open succeeded, 1 that it was refused; the descriptor needs no close since
    // _exit ends the child.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  // Empty when the child has not ended within ten seconds, which the checks below treat as
  // failure.
  const auto status = sys::testing::wait_for_exit(child, 10s);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) != 2) << "could not become another account";
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::vector<nlohmann::json> minidump_envelopes(const Requests& requests) {
  std::vector<nlohmann::json> out;
  for (const auto& request : requests) {
    // Whole envelopes are kept, so callers can still reach the event and session items next to the
    // dump.
    const auto& items = request["items"];
    if (std::ranges::any_of(items, [](const auto& i) { return i["header"].value("attachment_type", "") == "event.minidump"; }))
      out.push_back(request);
  }
  return out;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // The error_code overload yields an empty list for a folder that does not exist yet, which the
  // polling loops rely on before Crashes is created.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) out.push_back(entry.path());
  return out;
}

// The frames' functions as the service would name them: each address looked
// up in the module the event lists for it (return addresses, so one less).
std::string symbolicate(const nlohmann::json& event) {
  std::map<std::string, std::string> addresses_by_file;
  for (const auto& frame : event["exception"]["values"][0]["stacktrace"]["frames"]) {
    // Addresses arrive as hex strings; stoull with base 16 accepts an optional 0x prefix.
    const auto address = std::stoull(frame["instruction_addr"].get<std::string>(), nullptr, 16);
    for (const auto& image : event["debug_meta"]["images"]) {
      const auto base = std::stoull(image["image_addr"].get<std::string>(), nullptr, 16);
      // An image matches when the address lies in [image_addr, image_addr + image_size); a frame
      // outside every image is dropped.
      if (address >= base && address < base + image["image_size"].get<std::uint64_t>()) {
        char offset[24];
        // The offset is relative to the module; for address 0x401234 in an image at 0x400000 this
        // appends " 0x1233", one space-separated argument per frame.
        std::snprintf(offset, sizeof offset, " 0x%llx", static_cast<unsigned long long>(address - 1 - base));
        addresses_by_file[image["code_file"]] += offset;
      }
    }
  }
  std::string names;
  for (const auto& [file, addresses] : addresses_by_file) {
    // One addr2line run per module; -f prints each function's name and -C demangles it, so lambdas
    // appear as names like main::{lambda().
    names += sys::testing::command_output("addr2line -f -C -e '" + file + "'" + addresses);
  }
  return names;
}

// Whether the other end has read all that was sent: on a local socket, what
// is sent counts against the sender until it is read.
bool read_by_peer(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int unread = 0;
  // SIOCOUTQ reports bytes still queued and unread; polls every 10 ms until none remain, the
  // deadline passes or the ioctl fails.
  while (::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // Checked once more after the loop, so a timeout with bytes still queued, or a failing ioctl,
  // returns false.
  return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
}

char process_state(pid_t pid) {
  const auto stat = sys::testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state letter sits two characters after the last ')', because the command name in
  // parentheses may itself hold ')' or spaces; "12 (crash probe) Z 1" gives 'Z'.
  const auto close = stat.rfind(')');
  // A stat text without ')' or cut short right after it gives '?'.
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

class CrashReporting : public testing::Test {
 protected:
  // Runs once for the suite; the tests later wait on dump-server pids, which are children of the
  // program rather than of the test.
  static void SetUpTestSuite() { sys::testing::adopt_orphans(); }

  sys::testing::EnvironmentChanges environment(std::optional<std::string> smoke_test = std::nullopt) const {
    // dsn_, when set, sends the program to another service; otherwise everything goes to the
    // loopback server_. An empty optional means the variable is unset, as the traces below label
    // it.
    return {{"SENTRY_DSN", dsn_ ? *dsn_ : server_.dsn()},
            {"TMPDIR", tmp_.string()},
            {"TESSAVONDRI_SENTRY_SMOKE_TEST", smoke_test},
            // Only the program's own release and environment may be sent.
            {"SENTRY_RELEASE", "someone.else@9.9.9"},
            {"SENTRY_ENVIRONMENT", "staging"},
            {"HTTP_PROXY", std::nullopt},
            {"http_proxy", std::nullopt}};
  }

  std::unique_ptr<ChildProcess> run(const std::vector<std::string>& arguments,
                                    std::optional<std::string> smoke_test = std::nullopt,
                                    const std::filesystem::path& program = TV_CRASH_PROBE) {
    // Runs with folder_ as its working directory; the default program is the crash probe, but a
    // copy can be given.
    return std::make_unique<ChildProcess>(program, arguments, environment(std::move(smoke_test)), folder_.path());
  }

  // Starts the program and waits until its dump server has taken the connection.
  std::pair<std::unique_ptr<ChildProcess>, pid_t> run_connected(const std::string& action,
                                                               std::optional<std::string> smoke_test = std::nullopt) {
    auto program = run({action}, std::move(smoke_test));
    // The probe prints one line once its crash reporting is up, so waiting for a newline waits for
    // the dump server's connection.
    EXPECT_TRUE(program->wait_for_output("\n", 15s)) << program->standard_error();
    std::istringstream line(program->standard_output());
    std::string started, connected;
    pid_t dump_server = -1;
    // "started reporting 4242" yields 4242; if the reporter did not start the line is just
    // "started", connected stays empty and the pid stays -1.
    line >> started >> connected >> dump_server;
    EXPECT_EQ(connected, "reporting") << program->standard_output();
    return {std::move(program), dump_server};
  }

  static void expect_exit_zero(pid_t dump_server) {
    // Fifteen seconds to end; a dump server still running, killed by a signal or exiting nonzero
    // fails the test.
    const auto status = sys::testing::wait_for_exit(dump_server, 15s);
    ASSERT_TRUE(status) << "the dump server did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }

  sys::testing::TempDir folder_;
  // Declared after folder_, so folder_ exists when this initializer creates its tmp subfolder;
  // reordering the members would break it.
  std::filesystem::path tmp_ = [this] {
    auto path = folder_.path() / "tmp";
    std::filesystem::create_directories(path);
    return path;
  }();
  // Keeps every request of the whole test, so tests running the program several times count what
  // came before and look only past it.
  sentry::testing::IngestServer server_;
  std::optional<std::string> dsn_;  // another service than server_
};

TEST_F(CrashReporting, SmokeTestOnOneSendsOneMessageFromEachProcess) {
  // "exit" is no action of the probe, so it returns 0 right after printing its start line.
  auto [program, dump_server] = run_connected("exit", "1");
  EXPECT_EQ(program->wait(), 0);
  expect_exit_zero(dump_server);

  const auto requests = server_.wait_for([](const Requests& r) {
    return events_with_message(r, kSmokeMessage).size() >= 2 && has_exited_session(r);
  });
  // An empty errors array means the ingest server accepted every item of every envelope.
  for (const auto& request : requests) EXPECT_EQ(request["errors"], nlohmann::json::array());
  const auto smoke = events_with_message(requests, kSmokeMessage);
  ASSERT_EQ(smoke.size(), 2u);
  for (const auto& event : smoke) {
    EXPECT_EQ(event["level"], "info");
    EXPECT_FALSE(event.contains("exception"));
    EXPECT_FALSE(event["tags"].contains("native.minidump"));
    expect_program_settings(event);
  }
  // The two smoke messages are the only events: starting and stopping send nothing else.
  EXPECT_EQ(items_of_type(requests, "event").size(), 2u);

  // One session, the application's: started, then exited. The dump server tracks none.
  const auto sessions = items_of_type(requests, "session");
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0]["init"], true);
  EXPECT_EQ(sessions[1]["status"], "exited");
  EXPECT_EQ(sessions[0]["sid"], sessions[1]["sid"]);
  EXPECT_EQ(sessions[0]["attrs"]["release"], "com.tessavondri.app@1.4.1");

  // Only the server's carries event.process.
  EXPECT_EQ(std::ranges::count_if(smoke, from_dump_server), 1);
  const auto errors = program->standard_error();
  EXPECT_NE(errors.find("[sentry] crash-reporter server serving process"), std::string::npos) << errors;
  for (std::size_t at = 0; at < errors.size(); at = errors.find('\n', at) + 1) {
    // Compares the first nine characters of each stderr line, the length of the prefix, so every
    // line must come from the client's own logging.
    EXPECT_EQ(errors.compare(at, 9, "[sentry] "), 0) << errors.substr(at);
  }
}

TEST_F(CrashReporting, SmokeTestStaysOffForAnythingButExactlyOne) {
  // Values close to "1" but not it, plus unset; each must leave the smoke test off.
  const std::optional<std::string> values[] = {"true", "01", "1 ", "", std::nullopt};
  for (const auto& value : values) {
    SCOPED_TRACE(value ? "\"" + *value + "\"" : "unset");
    const auto before = server_.requests().size();
    auto [program, dump_server] = run_connected("exit", value);
    EXPECT_EQ(program->wait(), 0);
    expect_exit_zero(dump_server);
    auto requests = server_.wait_for([&](const Requests& r) {
      // Only requests after this run's start count; min keeps the slice valid should the list be
      // shorter than before.
      return has_exited_session(Requests(r.begin() + static_cast<long>(std::min(before, r.size())), r.end()));
    });
    requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
    EXPECT_TRUE(items_of_type(requests, "event").empty());
    // With the smoke test off a normal run writes nothing at all to stderr.
    EXPECT_EQ(program->standard_error(), "");
  }
}

TEST_F(CrashReporting, AReporterThatCannotStartIsReportedOnceAndTheProgramGoesOn) {
  // The program's own file is gone, so its dump server cannot be started.
  const auto copy = folder_.path() / "copy" / "crash_probe";
  std::filesystem::create_directories(copy.parent_path());
  // A copy, so the probe can delete its own file without touching the built one the other tests
  // use.
  std::filesystem::copy_file(TV_CRASH_PROBE, copy);
  auto program = run({"remove-own-file"}, std::nullopt, copy);
  EXPECT_EQ(program->wait(), 0);
  // No "reporting" word: the guard holds no minidump reporter.
  EXPECT_EQ(program->standard_output(), "started\n");

  const auto errors = program->standard_error();
  ASSERT_TRUE(errors.starts_with(kFailurePrefix)) << errors;
  // Exactly one line, ending in a newline, with the system's message for the missing file.
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1);
  EXPECT_TRUE(errors.ends_with('\n'));
  EXPECT_NE(errors.find("No such file or directory"), std::string::npos) << errors;

  const auto line = errors.substr(0, errors.size() - 1);
  const auto requests = server_.wait_for([&](const Requests& r) { return has_exited_session(r); });
  const auto failures = events_with_message(requests, line);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["level"], "error");
  // The failure event marks minidumps as disabled for this run and carries the program's usual
  // settings.
  EXPECT_EQ(failures[0]["tags"]["native.minidump"], "disabled");
  expect_program_settings(failures[0]);
  EXPECT_EQ(items_of_type(requests, "event").size(), 1u);
}

TEST_F(CrashReporting, ADumpServerWithoutASocketNameReportsAndEndsWithZero) {
  // The server flag without "=name" gives it no socket to serve on, so it reports the failure and
  // still exits 0.
  auto server = run({"--crash-reporter-server"});
  EXPECT_EQ(server->wait(), 0);
  const auto errors = server->standard_error();
  ASSERT_TRUE(errors.starts_with(kFailurePrefix)) << errors;
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1);

  const auto requests = server_.wait_for([](const Requests& r) { return !r.empty(); });
  const auto events = items_of_type(requests, "event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["tags"]["native.minidump"], "disabled");
  EXPECT_TRUE(from_dump_server(events[0]));
  // The dump server starts no session of its own.
  EXPECT_TRUE(items_of_type(requests, "session").empty());
}

TEST_F(CrashReporting, AnExceptionOnAWorkerIsSentAsFatalBeforeExit101) {
  auto [program, dump_server] = run_connected("worker-panic");
  const int status = program->wait();
  ASSERT_TRUE(WIFEXITED(status));
  // run_failing_worker returns 101 once the worker's exception was caught and passed to
  // report_panic.
  EXPECT_EQ(WEXITSTATUS(status), 101);
  // Already delivered when the program ends: no waiting for the server.
  const auto requests = server_.requests();
  const auto events = items_of_type(requests, "event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "fatal");
  const auto& exception = events[0]["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::runtime_error");
  EXPECT_EQ(exception["value"], "worker gave up");
  EXPECT_EQ(exception["mechanism"]["handled"], false);
  // "all" marks every address as a return address, which is why symbolicate subtracts one.
  EXPECT_EQ(exception["stacktrace"]["instruction_addr_adjustment"], "all");
  EXPECT_NE(symbolicate(events[0]).find("run_failing_worker"), std::string::npos) << exception["stacktrace"].dump();
  expect_program_settings(events[0]);
  const auto sessions = items_of_type(requests, "session");
  ASSERT_FALSE(sessions.empty());
  // Sending the fatal event also ends the session as crashed.
  EXPECT_EQ(sessions.back()["status"], "crashed");
  expect_exit_zero(dump_server);
}

TEST_F(CrashReporting, AnExceptionEscapingAThreadIsSentBeforeTheProcessEnds) {
  auto [program, dump_server] = run_connected("escape-thread");
  const int status = program->wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  // An exception leaving a thread's function ends in std::terminate, hence SIGABRT.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const auto events = items_of_type(server_.requests(), "event");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["level"], "fatal");
  EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "std::logic_error");
  EXPECT_EQ(events[0]["exception"]["values"][0]["mechanism"]["handled"], false);
  // The frames are those of the throw: the thread's function is among them.
  EXPECT_NE(symbolicate(events[0]).find("main::{lambda()"), std::string::npos);
  expect_exit_zero(dump_server);
  // One report of the one crash: the abort that terminate ends in is no second.
  const auto requests = server_.wait_for([](const Requests&) { return false; }, 1s);
  EXPECT_EQ(items_of_type(requests, "event").size(), 1u);
  // The abort after terminate must not produce a minidump as well.
  EXPECT_TRUE(minidump_envelopes(requests).empty());
}

TEST_F(CrashReporting, ASegfaultArrivesAsAMinidumpThatLldbOpens) {
  auto [program, dump_server] = run_connected("segv");
  const int status = program->wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  expect_exit_zero(dump_server);

  const auto requests = server_.wait_for([](const Requests& r) { return items_of_type(r, "event").size() >= 1; });
  // The crash envelope is the only one with several items: event, minidump and closing session.
  const auto crash = std::ranges::find_if(requests, [](const auto& r) { return r["items"].size() >= 2; });
  ASSERT_NE(crash, requests.end());
  EXPECT_EQ((*crash)["errors"], nlohmann::json::array());
  const auto& items = (*crash)["items"];
  ASSERT_EQ(items.size(), 3u);
  const auto& event = items[0]["json"];
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_TRUE(from_dump_server(event));
  expect_program_settings(event);
  EXPECT_EQ(items[1]["header"]["attachment_type"], "event.minidump");
  expect_crashed_once(requests, items[2]["json"]);

  const auto dump = folder_.path() / "received.dmp";
  // The received bytes are written out so lldb can open them as a core.
  std::ofstream(dump, std::ios::binary) << server_.payload(items[1]);
  const auto threads = run_lldb(dump, "thread list");
  EXPECT_NE(threads.find("stop reason = signal SIGSEGV"), std::string::npos) << threads;
  EXPECT_NE(threads.find("crash_with_segv"), std::string::npos) << threads;
  const auto images = run_lldb(dump, "image list");
  // The module list names the probe by its built path, showing the dump carries module
  // information.
  EXPECT_NE(images.find(TV_CRASH_PROBE), std::string::npos) << images;

  // Sent, so no longer on disk.
  const auto crashes = tmp_ / "Crashes";
  EXPECT_TRUE(std::filesystem::is_directory(crashes));
  // After a successful send the dump file is removed, leaving the Crashes folder under TMPDIR
  // empty.
  EXPECT_TRUE(std::filesystem::is_empty(crashes));
}

TEST_F(CrashReporting, ACrashRightAfterStartIsDumpedAndEndsTheSessionCrashed) {
  // Without waiting for anything: on the main thread, on another, and from outside.
  for (const char* action : {"segv-at-once", "segv-thread-at-once", "kill-segv"}) {
    SCOPED_TRACE(action);
    const auto before = server_.requests().size();
    // kill-segv is no probe action: the probe runs "stay" and the test sends SIGSEGV from outside
    // once the start line appears.
    auto program = run({std::string(action) == "kill-segv" ? "stay" : action});
    if (std::string(action) == "kill-segv") {
      ASSERT_TRUE(program->wait_for_output("\n", 15s));
      ::kill(program->pid(), SIGSEGV);
    }
    const int status = program->wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto requests = server_.wait_for([&](const Requests& r) {
      return minidump_envelopes(Requests(r.begin() + static_cast<long>(before), r.end())).size() == 1;
    }, 30s);
    // Exactly one new minidump envelope per case, with the event fatal and the session closed once
    // as crashed.
    const auto dumps = minidump_envelopes(Requests(requests.begin() + static_cast<long>(before), requests.end()));
    ASSERT_EQ(dumps.size(), 1u);
    const auto& items = dumps[0]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["json"]["level"], "fatal");
    expect_crashed_once(requests, items[2]["json"]);
  }
}

TEST_F(CrashReporting, AStalledServiceLeavesAPrivateDumpThatTheNextStartSends) {
  // The smoke test's flush against a service that never answers must not
  // keep the dump server from taking the dump.
  sentry::testing::IngestOptions stalled_options;
  // A server that delays each answer by 60 seconds, far past the other waits, stands for a service
  // that never answers.
  stalled_options.delay_seconds = 60;
  sentry::testing::IngestServer stalled(stalled_options);
  dsn_ = stalled.dsn();
  auto [program, dump_server] = run_connected("segv", "1");
  const int status = program->wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto crashes = tmp_ / "Crashes";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (files_in(crashes).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  const auto left = files_in(crashes);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].extension(), ".dmp");
  expect_exit_zero(dump_server);

  struct stat folder_info {}, file_info {};
  ASSERT_EQ(::lstat(crashes.c_str(), &folder_info), 0);
  ASSERT_EQ(::lstat(left[0].c_str(), &file_info), 0);
  EXPECT_TRUE(S_ISDIR(folder_info.st_mode));
  // The folder must be the user's own with mode 0700, and the dump 0600, so no other account can
  // read either.
  EXPECT_EQ(folder_info.st_mode & 07777, 0700u);
  EXPECT_EQ(folder_info.st_uid, ::geteuid());
  EXPECT_EQ(file_info.st_mode & 07777, 0600u);
  // Only root can open the folders to everyone and then become another account to try reading.
  if (::geteuid() == 0) {
    // Even with the folder opened up, the dump itself stays the user's.
    std::filesystem::permissions(crashes, std::filesystem::perms::all);
    std::filesystem::permissions(tmp_, std::filesystem::perms::all);
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
    EXPECT_FALSE(readable_by_another_account(left[0]));
  }

  // Older leftovers beside it: the newest few are sent, the rest dropped.
  const auto now = std::filesystem::file_time_type::clock::now();
  for (int i = 1; i <= 9; ++i) {
    const auto old = crashes / ("old-" + std::to_string(i) + ".dmp");
    std::ofstream(old) << "MDMP old " << i;
    // old-i is i hours old, so old-1 is the newest and old-9 the oldest.
    std::filesystem::last_write_time(old, now - std::chrono::hours(i));
  }
  // Back to server_, so the next start can deliver what was left behind.
  dsn_.reset();
  auto [next, next_server] = run_connected("exit");
  EXPECT_EQ(next->wait(), 0);
  expect_exit_zero(next_server);
  const auto requests = server_.wait_for([](const Requests& r) { return minidump_envelopes(r).size() >= 8; });
  std::set<std::string> sent;
  for (const auto& request : minidump_envelopes(requests)) sent.insert(request["items"][1]["header"]["filename"]);
  std::set<std::string> expected{left[0].filename().string()};
  // Eight are sent: the real dump and old-1 to old-7; old-8 and old-9, the two oldest, are
  // dropped.
  for (int i = 1; i <= 7; ++i) expected.insert("old-" + std::to_string(i) + ".dmp");
  EXPECT_EQ(sent, expected);
  // Sent files and dropped ones alike are gone from the folder.
  EXPECT_TRUE(files_in(crashes).empty());
}

TEST_F(CrashReporting, AFolderThatIsNotTheUsersOwnIsNotWrittenAndTheDumpIsSentAnyway) {
  const auto elsewhere = folder_.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  const auto crashes = tmp_ / "Crashes";
  // Two folders the user does not own: a symbolic link to elsewhere, and a real folder handed to
  // another account.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a link", [&] { std::filesystem::create_directory_symlink(elsewhere, crashes); }},
      {"another user's", [&] {
         std::filesystem::create_directory(crashes);
         ASSERT_EQ(::chown(crashes.c_str(), unused_uid(), unused_uid()), 0);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Only root may chown to another account, so that case is skipped otherwise.
    if (std::string(name) == "another user's" && ::geteuid() != 0) continue;
    // remove_all deletes the link of the earlier case, not the folder it pointed to.
    std::filesystem::remove_all(crashes);
    make();
    const auto before = server_.requests().size();
    auto [program, dump_server] = run_connected("segv");
    program->wait();
    expect_exit_zero(dump_server);
    const auto requests = server_.wait_for([&](const Requests& r) {
      return minidump_envelopes(Requests(r.begin() + static_cast<long>(before), r.end())).size() == 1;
    });
    const auto dumps = minidump_envelopes(Requests(requests.begin() + static_cast<long>(before), requests.end()));
    ASSERT_EQ(dumps.size(), 1u);
    // More than 1000 bytes shows a real dump was sent, even though it was never written to the
    // folder.
    EXPECT_GT(server_.payload(dumps[0]["items"][1]).size(), 1000u);
    EXPECT_TRUE(files_in(elsewhere).empty());
    EXPECT_TRUE(files_in(crashes).empty());
  }
}

TEST_F(CrashReporting, WithoutThreadsStartUpGoesOnAndReportsTheReporterOnce) {
  // No thread and no process can be made: neither the client's transport nor
  // the dump server starts, and start-up must go on all the same.
  auto program = run({"without-threads", std::to_string(unused_uid())});
  EXPECT_EQ(program->wait(), 0) << program->standard_error();
  // Start-up still finishes: just "started", one failure line and exit 0.
  EXPECT_EQ(program->standard_output(), "started\n");
  const auto errors = program->standard_error();
  EXPECT_TRUE(errors.starts_with(kFailurePrefix)) << errors;
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1);
}

TEST_F(CrashReporting, TheDumpServerEndsWithZeroWhenItsApplicationIsGone) {
  auto [program, dump_server] = run_connected("stay");
  ::kill(program->pid(), SIGKILL);
  program->wait();
  expect_exit_zero(dump_server);
}

TEST_F(CrashReporting, TheDumpServerEndsWithZeroWhenItsApplicationFallsSilent) {
  // SIGSTOP keeps the application alive but silent; the dump server must notice and end on its
  // own.
  auto [program, dump_server] = run_connected("stay");
  ::kill(program->pid(), SIGSTOP);
  // The server ends while its stopped parent cannot collect it.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // 'Z' means the server exited but its stopped parent has not collected it, which proves it ended
  // without the parent acting.
  while (process_state(dump_server) != 'Z' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(process_state(dump_server), 'Z');
  ::kill(program->pid(), SIGKILL);
  program->wait();
  expect_exit_zero(dump_server);
}

TEST_F(CrashReporting, TheDumpServerServesOnlyTheProcessThatLaunchedIt) {
  // The test's pid in the name keeps parallel runs from sharing a socket.
  const std::string name = "crash-reporting-test-" + std::to_string(::getpid());
  auto server = run({"--crash-reporter-server=" + name});
  auto connect = [&] {
    // Up to 500 tries 10 ms apart, about five seconds, while the server comes up.
    for (int attempt = 0; attempt < 500; ++attempt) {
      const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The zeroed first byte of sun_path puts the name in Linux's abstract namespace; the name
      // follows with no terminator.
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      // The length counts only the used bytes: for a 25-character name, offsetof (2) + 1 + 25 =
      // 28.
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
      ::close(fd);
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  };

  // A stranger (here a forked child of the test) is turned away at once.
  const pid_t stranger = ::fork();
  if (stranger == 0) {
    const int fd = connect();
    char byte = 0;
    pollfd entry{fd, POLLIN, 0};
    // Closed means the socket became readable within three seconds and recv returned 0, end of
    // stream: the server hung up on the stranger.
    const bool closed = fd >= 0 && ::poll(&entry, 1, 3000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
    ::_exit(closed ? 0 : 1);
  }
  const auto stranger_status = sys::testing::wait_for_exit(stranger, 10s);
  ASSERT_TRUE(stranger_status);
  EXPECT_EQ(WEXITSTATUS(*stranger_status), 0) << "the stranger was served";

  // The launching process is served; when it leaves, the server ends.
  const int own = connect();
  ASSERT_GE(own, 0);
  const std::uint32_t ping = 0x50494e47;
  // Served: the second keep-alive is read too, after the first was handled.
  for (int sent = 0; sent < 2; ++sent) {
    EXPECT_EQ(::send(own, &ping, sizeof ping, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof ping));
    // Both sends must be read; the second shows the server kept reading after handling the first.
    EXPECT_TRUE(read_by_peer(own, 10s)) << "the server stopped reading";
  }
  // A zero timeout only checks that the server is still running while served.
  EXPECT_EQ(sys::testing::wait_for_exit(server->pid(), 0ms), std::nullopt) << "ended while still served";
  ::close(own);
  // Closing the one served connection must end the server with exit 0 within ten seconds.
  const int status = server->wait(10s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
