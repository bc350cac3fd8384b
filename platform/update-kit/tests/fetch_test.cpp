/*
 * Tests fetch and download against a loopback UpdateServer. Each test changes the server's
 * behaviour by putting a side file next to a served path (".status", ".redirect", ".truncate",
 * ".stall", ".nolength", ".drip"), then checks the status, the body or the exact error text. The
 * Fetch fixture gives each test a fresh server and temporary folder, and url() joins the server's
 * base URL with a path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.hpp"
#include "update_kit/fetch.hpp"

namespace {

using update_kit::FetchPolicy;
using update_kit::testing::UpdateServer;

// Plain http must be allowed because the loopback server speaks nothing else; the short timeouts
// let the stall case fail after about a second.
FetchPolicy loopback() {
  FetchPolicy policy;
  policy.allow_http = true;
  policy.connect_timeout = std::chrono::seconds(2);
  policy.stall_timeout = std::chrono::seconds(1);
  return policy;
}

class Fetch : public ::testing::Test {
 protected:
  std::string url(const std::string& path) const { return server_.base_url() + path; }
  UpdateServer server_;
  sys::testing::TempDir tmp_;
};

TEST_F(Fetch, ReadsBodiesAndStatuses) {
  server_.put("/manifest", R"({"version":"1.0.0"})");
  // A ".status" side file sets the answer's status; here 204 comes with an empty body.
  server_.put("/none.status", "204");
  // The query string must reach the server unchanged, as the request log checked at the end shows.
  auto ok = update_kit::fetch(url("/manifest?channel=x"), loopback(), 1024);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"version":"1.0.0"})");
  auto none = update_kit::fetch(url("/none"), loopback(), 1024);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->status, 204);
  EXPECT_EQ(none->body, "");
  // The log lists targets oldest first, so this also shows that each fetch sent exactly one
  // request.
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"/manifest?channel=x", "/none"}));
}

TEST_F(Fetch, FailuresGiveTheirOwnTexts) {
  // 5000 bytes is over the 4096-byte limit used below, once with its length announced and once
  // without; the same error is expected either way.
  const std::string big(5000, 'b');
  server_.put("/big", big);
  server_.put("/big-unannounced", big);
  server_.put("/big-unannounced.nolength", "");
  const std::string small(1000, 's');
  // ".stall" makes the server stop sending; with loopback()'s one-second stall_timeout this must
  // end in the stall error.
  server_.put("/stall", small);
  server_.put("/stall.stall", "");
  server_.put("/cut", small);
  server_.put("/cut.truncate", "");
  // "/missing" is never put, so it answers 404 without any setup.
  server_.put("/broken.status", "500");
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {url("/missing"), "the update server answered with HTTP status 404"},
      {url("/broken"), "the update server answered with HTTP status 500"},
      {url("/big"), "the download is larger than the limit of 4096 bytes"},
      {url("/big-unannounced"), "the download is larger than the limit of 4096 bytes"},
      {url("/stall"), "the update server stopped responding"},
      {url("/cut"), "the download ended before it was complete"},
  };
  for (const auto& c : cases) {
    auto got = update_kit::fetch(c.url, loopback(), 4096);
    ASSERT_FALSE(got) << c.url;
    EXPECT_EQ(got.error(), c.error) << c.url;
  }
}

// The drip passes the stall guard (a byte every tenth of a second); only the
// deadline ends it, for the manifest and for the download alike.
TEST_F(Fetch, ASlowDripIsCutAtTheDeadline) {
  // 100000 bytes at one byte per tenth of a second would take about 10000 seconds, so only the
  // deadline can end the transfer.
  server_.put("/drip", std::string(100000, 'd'));
  server_.put("/drip.drip", "");
  FetchPolicy policy = loopback();
  // A 30-second stall guard cannot fire before the 1.5-second deadline, so the error must name the
  // deadline.
  policy.stall_timeout = std::chrono::seconds(30);
  policy.deadline = std::chrono::milliseconds(1500);
  auto fetched = update_kit::fetch(url("/drip"), policy, 1 << 20);
  ASSERT_FALSE(fetched);
  // 1500 ms is reported in milliseconds, while the 2-second deadline below is reported in seconds.
  EXPECT_EQ(fetched.error(), "the update server did not finish within 1500 milliseconds");
  policy.deadline = std::chrono::seconds(2);
  server_.put("/drip.drip", "");
  auto downloaded = update_kit::download(url("/drip"), policy, 1 << 20, tmp_.path() / "drip");
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(), "the update server did not finish within 2 seconds");
}

TEST_F(Fetch, PlainHttpIsRefusedUnlessTheTestAllowsIt) {
  server_.put("/manifest", "{}");
  // A default FetchPolicy refuses plain http before connecting; the empty request log confirms
  // that no request was sent.
  auto refused = update_kit::fetch(url("/manifest"), FetchPolicy{}, 1024);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "updates are only fetched over https: " + url("/manifest"));
  EXPECT_TRUE(server_.requests().empty());
  for (const char* other : {"ftp://127.0.0.1/x", "file:///etc/passwd", "HTTP://127.0.0.1/"}) {
    auto got = update_kit::fetch(other, FetchPolicy{}, 1024);
    EXPECT_FALSE(got) << other;
  }
}

// The plain-http loopback server stands for the allowed scheme; a hop to
// any other is refused and named, not the address the request started at.
TEST_F(Fetch, ARedirectionToARefusedSchemeNamesThatHop) {
  server_.put("/manifest", "{}");
  // A ".redirect" file holds the location to move to; a relative "/manifest" stays on the allowed
  // scheme and is followed.
  server_.put("/moved.redirect", "/manifest");
  auto followed = update_kit::fetch(url("/moved"), loopback(), 1024);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->body, "{}");
  // The ftp hop names the same live port, so only its scheme can cause the refusal; the error
  // names the hop, not "/away".
  for (const std::string hop : {"ftp://127.0.0.1:" + std::to_string(server_.port()) + "/manifest",
                                std::string("file:///etc/passwd")}) {
    server_.put("/away.redirect", hop);
    auto refused = update_kit::fetch(url("/away"), loopback(), 1024);
    ASSERT_FALSE(refused) << hop;
    EXPECT_EQ(refused.error(), "updates are only fetched over https: " + hop);
  }
}

TEST_F(Fetch, ANetworkFailureIsAnError) {
  // The deleted server leaves an address whose listener has stopped, so the connection itself
  // fails.
  UpdateServer* gone = new UpdateServer();
  const std::string address = gone->base_url() + "/x";
  delete gone;
  auto got = update_kit::fetch(address, loopback(), 1024);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("the update server could not be reached: ")) << got.error();
}

TEST_F(Fetch, DownloadStreamsToTheFileAndReportsProgress) {
  std::string body;
  for (int i = 0; i < 100000; ++i) body += static_cast<char>('a' + i % 26);
  server_.put("/package.tar.gz", body);
  std::vector<std::optional<std::uint64_t>> starts;
  std::uint64_t progressed = 0;
  // The first callback gets the announced length, and the second gets each chunk's size, which
  // must add up to the body.
  update_kit::DownloadObserver observer{[&](auto length) { starts.push_back(length); },
                                        [&](std::size_t n) { progressed += n; }};
  const auto file = tmp_.path() / "package";
  auto ok = update_kit::download(url("/package.tar.gz"), loopback(), 1 << 20, file, observer);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(sys::testing::read_file(file), body);
  EXPECT_EQ(starts, (std::vector<std::optional<std::uint64_t>>{body.size()}));
  EXPECT_EQ(progressed, body.size());
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner alone";

  // The same target file is reused; a truncated answer must now fail with the incomplete-download
  // text.
  server_.put("/package.tar.gz.truncate", "");
  auto cut = update_kit::download(url("/package.tar.gz"), loopback(), 1 << 20, file, observer);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "the download ended before it was complete");
}

}  // namespace
