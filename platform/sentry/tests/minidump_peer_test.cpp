// The crash hand-off and the minidump, read back by lldb.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "minidump/minidump_writer.hpp"
#include "minidump/process_snapshot.hpp"
#include "minidump/protocol.hpp"
#include "minidump/unix_socket.hpp"
#include "sentry/event.hpp"
#include "support/readelf.hpp"
#include "system/testing/child_process.hpp"
#include "system/testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using sentry::minidump::CrashMessage;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool readable(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

std::string run_lldb(const std::filesystem::path& dump, const std::vector<std::string>& commands) {
  // lldb's embedded Python must not meet another Python's settings.
  std::string line = "env -i PATH=/usr/bin:/bin HOME=/tmp lldb --no-lldbinit -c '" + dump.string() + "' --batch";
  for (const auto& command : commands) line += " -o '" + command + "'";
  return sys::testing::command_output(line);
}

// How lldb prints a 20-byte build id: upper-case, dashed like a GUID plus one group.
std::string lldb_uuid(std::string hex) {
  for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12) + "-" + hex.substr(32);
}

// Plays the dump server's part for one victim process.
class VictimFixture : public testing::Test {
 protected:
  void start(const std::string& kind) {
    const auto name = "sentry-test-" + sentry::new_event_id();
    auto listening = sentry::minidump::listen_on(name);
    ASSERT_TRUE(listening) << listening.error();
    listener_ = std::make_unique<Fd>(*listening);
    victim_ = std::make_unique<sys::testing::ChildProcess>(TV_CRASH_VICTIM, std::vector<std::string>{name, kind},
                                                          sys::testing::EnvironmentChanges{}, folder_.path());
    ASSERT_TRUE(readable(listener_->get(), 10s));
    connection_ = std::make_unique<Fd>(::accept(listener_->get(), nullptr, nullptr));
    ASSERT_EQ(sentry::minidump::peer_pid(connection_->get()), victim_->pid());
  }

  void go() { ASSERT_EQ(::send(connection_->get(), "g", 1, MSG_NOSIGNAL), 1); }

  CrashMessage receive_crash() {
    CrashMessage message;
    EXPECT_TRUE(readable(connection_->get(), 10s));
    EXPECT_EQ(::recv(connection_->get(), &message, sizeof message, 0), static_cast<ssize_t>(sizeof message));
    return message;
  }

  void acknowledge() {
    const sentry::minidump::Ack ack;
    ::send(connection_->get(), &ack, sizeof ack, MSG_NOSIGNAL);
  }

  sys::testing::TempDir folder_;
  std::unique_ptr<Fd> listener_;
  std::unique_ptr<Fd> connection_;
  std::unique_ptr<sys::testing::ChildProcess> victim_;
};

TEST_F(VictimFixture, ASegfaultBecomesADumpThatLldbReads) {
  start("segv");
  go();
  const auto crash = receive_crash();
  EXPECT_EQ(crash.signal, SIGSEGV);
  EXPECT_EQ(crash.pid, victim_->pid());
  EXPECT_EQ(crash.fault_address, 0u);
  auto snapshot = sentry::minidump::snapshot_process(crash);
  ASSERT_TRUE(snapshot) << snapshot.error();
  acknowledge();
  const int status = victim_->wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  EXPECT_EQ(snapshot->threads.size(), 2u);
  EXPECT_NE(snapshot->maps.find(TV_CRASH_VICTIM), std::string::npos);
  EXPECT_NE(snapshot->status.find("Pid:\t" + std::to_string(victim_->pid())), std::string::npos);

  const auto dump = folder_.path() / "victim.dmp";
  std::ofstream(dump, std::ios::binary) << sentry::minidump::minidump_bytes(*snapshot);
  const auto threads = run_lldb(dump, {"thread list", "bt"});
  EXPECT_NE(threads.find("stop reason = signal SIGSEGV"), std::string::npos) << threads;
  EXPECT_NE(threads.find("thread #2"), std::string::npos) << threads;
  // Registers, stack and module list agree: the crashing function is named.
  EXPECT_NE(threads.find("crash_with_segv"), std::string::npos) << threads;
  const auto images = run_lldb(dump, {"image list"});
  EXPECT_NE(images.find(TV_CRASH_VICTIM), std::string::npos) << images;
  EXPECT_NE(images.find(lldb_uuid(sentry::testing::build_id_by_readelf(TV_CRASH_VICTIM))), std::string::npos) << images;
  EXPECT_NE(images.find("libc.so.6"), std::string::npos) << images;
  const auto streams = run_lldb(dump, {"process plugin dump --linux"});
  EXPECT_NE(streams.find("/proc/PID/maps:"), std::string::npos) << streams;
  EXPECT_NE(streams.find("Pid:\t" + std::to_string(victim_->pid())), std::string::npos) << streams;
}

TEST_F(VictimFixture, EveryCrashSignalIsHandedOffAndStillKills) {
  const std::pair<const char*, int> cases[] = {
      {"segv", SIGSEGV}, {"bus", SIGBUS}, {"fpe", SIGFPE}, {"ill", SIGILL}, {"abrt", SIGABRT}, {"trap", SIGTRAP},
  };
  for (const auto& [kind, signal] : cases) {
    SCOPED_TRACE(kind);
    start(kind);
    go();
    EXPECT_EQ(receive_crash().signal, signal);
    acknowledge();
    const int status = victim_->wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

TEST_F(VictimFixture, AServerThatNeverAnswersDoesNotHoldTheCrashForever) {
  start("segv");
  go();
  receive_crash();
  // No acknowledgement: the hand-off limit lets the victim die anyway, long
  // before wait() would kill it.
  const int status = victim_->wait(20s);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST_F(VictimFixture, AServerThatIsGoneLeavesTheDefaultCrash) {
  start("abrt");
  connection_->reset();
  listener_->reset();
  const int status = victim_->wait(10s);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

}  // namespace
