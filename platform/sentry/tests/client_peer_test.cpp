// The client against a real HTTP peer on loopback.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "sentry/client.hpp"
#include "sentry/sentry.hpp"
#include "support/ingest_server.hpp"
#include "support/readelf.hpp"
#include "support/scoped_environment.hpp"
#include "system/panic.hpp"
#include "system/process.hpp"
#include "system/testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using sentry::testing::IngestServer;
using sentry::testing::items_of_type;
using sentry::testing::ScopedEnvironment;

const auto kNoProxy = {std::pair<const std::string, std::optional<std::string>>{"HTTP_PROXY", std::nullopt},
                       {"http_proxy", std::nullopt},
                       {"HTTPS_PROXY", std::nullopt},
                       {"https_proxy", std::nullopt},
                       {"SSL_VERIFY", std::nullopt},
                       {"SENTRY_DSN", std::nullopt}};

sentry::Options options_for(const std::string& dsn, bool sessions = false) {
  auto parsed = sentry::parse_dsn(dsn);
  if (!parsed) throw std::runtime_error(parsed.error());
  return {.dsn = *parsed, .release = "app@1.2.3", .environment = "testing", .auto_session_tracking = sessions};
}

auto count_at_least(std::size_t n) {
  return [n](const std::vector<nlohmann::json>& requests) { return requests.size() >= n; };
}

class ClientPeer : public testing::Test {
 protected:
  ScopedEnvironment environment_{kNoProxy};
};

TEST_F(ClientPeer, EnvelopesCarryAuthEventFieldsAttachmentsAndTheSession) {
  IngestServer server;
  {
    sentry::Client client(options_for(server.dsn(), true));
    client.configure_scope([](sentry::Scope& scope) {
      scope.set_tag("native.os", "windows");
      scope.set_extra("event.process", "crash-reporter");
      scope.add_breadcrumb({"nav", "opened", sentry::Level::info});
    });
    client.capture_message("bad byte \xff here", sentry::Level::error);
    const std::string dump("MDMP\n\0\xff\n", 8);
    client.capture_event({{"level", "fatal"}}, {.attachments = {{"crash.dmp", "event.minidump", dump}}, .ends_session = {}, .on_delivery = {}});
    client.close(2s);
  }
  const auto requests = server.wait_for(count_at_least(4));
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests) {
    EXPECT_EQ(request["errors"], nlohmann::json::array()) << request.dump();
    EXPECT_EQ(request["project"], "42");
    EXPECT_EQ(request["auth"]["sentry_key"], sentry::testing::kPublicKey);
    EXPECT_EQ(request["auth"]["sentry_version"], "7");
    EXPECT_EQ(request["auth"]["sentry_client"], "tessavondri.sentry/1.0.0");
  }

  const auto events = items_of_type(requests, "event");
  ASSERT_EQ(events.size(), 2u);
  const auto& message = events[0];
  EXPECT_TRUE(std::regex_match(message["event_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(requests[1]["header"]["event_id"], message["event_id"]);
  EXPECT_TRUE(std::regex_match(message["timestamp"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)")));
  EXPECT_EQ(message["platform"], "native");
  EXPECT_EQ(message["level"], "error");
  EXPECT_EQ(message["release"], "app@1.2.3");
  EXPECT_EQ(message["environment"], "testing");
  EXPECT_EQ(message["message"]["formatted"], "bad byte \xef\xbf\xbd here");
  EXPECT_EQ(message["tags"]["native.os"], "windows");
  EXPECT_EQ(message["extra"]["event.process"], "crash-reporter");
  EXPECT_EQ(message["breadcrumbs"]["values"][0]["message"], "opened");
  EXPECT_EQ(message["contexts"]["os"]["name"], "Linux");
  EXPECT_EQ(message["contexts"]["device"]["arch"], "x86_64");

  // The running program is among the loaded modules, named by its build id.
  const auto self = sys::current_executable().string();
  const auto& images = message["debug_meta"]["images"];
  const auto image = std::ranges::find_if(images, [&](const auto& i) { return i["code_file"] == self; });
  ASSERT_NE(image, images.end());
  EXPECT_EQ((*image)["type"], "elf");
  EXPECT_EQ((*image)["code_id"], sentry::testing::build_id_by_readelf(self));
  EXPECT_EQ((*image)["debug_id"].get<std::string>().size(), 36u);

  // The dump travels as an attachment of its event, byte for byte; the
  // event lists no modules of ours.
  const auto& crash_request = requests[2];
  ASSERT_EQ(crash_request["items"].size(), 3u);
  const auto& attachment = crash_request["items"][1];
  EXPECT_EQ(attachment["header"]["type"], "attachment");
  EXPECT_EQ(attachment["header"]["attachment_type"], "event.minidump");
  EXPECT_EQ(attachment["header"]["filename"], "crash.dmp");
  EXPECT_EQ(server.payload(attachment), std::string("MDMP\n\0\xff\n", 8));
  EXPECT_FALSE(events[1].contains("debug_meta"));

  const auto sessions = items_of_type(requests, "session");
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions[0]["init"], true);
  EXPECT_EQ(sessions[0]["status"], "ok");
  EXPECT_EQ(sessions[0]["errors"], 0);
  EXPECT_EQ(sessions[1]["init"], false);
  EXPECT_EQ(sessions[1]["errors"], 1);
  EXPECT_EQ(sessions[2]["errors"], 2);
  EXPECT_EQ(sessions[3]["status"], "exited");
  for (const auto& session : sessions) {
    EXPECT_EQ(session["sid"], sessions[0]["sid"]);
    EXPECT_EQ(session["attrs"]["release"], "app@1.2.3");
    EXPECT_EQ(session["attrs"]["environment"], "testing");
  }
}

TEST_F(ClientPeer, A429SilencesTheClientForRetryAfter) {
  sentry::testing::IngestOptions replies;
  replies.responses = {"429,retry-after=2", "200"};
  IngestServer server(replies);
  sentry::Client client(options_for(server.dsn()));
  const auto asked = std::chrono::steady_clock::now();
  client.capture_message("first", sentry::Level::error);
  ASSERT_TRUE(client.flush(5s));
  client.capture_message("during the pause", sentry::Level::error);
  ASSERT_TRUE(client.flush(5s));
  EXPECT_EQ(server.requests().size(), 1u);

  // Tried again until one gets through, which is not before the pause is over.
  const auto deadline = asked + 30s;
  while (server.requests().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    client.capture_message("after the pause", sentry::Level::error);
    ASSERT_TRUE(client.flush(5s));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 2s);
  const auto events = items_of_type(server.wait_for(count_at_least(2), 2s), "event");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["message"]["formatted"], "after the pause");
}

TEST_F(ClientPeer, XSentryRateLimitsHoldsBackOnlyTheNamedCategory) {
  sentry::testing::IngestOptions replies;
  // On a success, as the service sends it: events held back, sessions not.
  replies.responses = {"200,rate-limits=60:error;attachment:key, 30:transaction:organization:quota", "200"};
  IngestServer server(replies);
  sentry::Client client(options_for(server.dsn(), true));
  ASSERT_TRUE(client.flush(5s));
  std::vector<sentry::Delivery> deliveries;
  client.capture_event({{"level", "error"}}, {.attachments = {{"a.dmp", "event.minidump", "MDMP"}},
                                              .ends_session = {},
                                              .on_delivery = [&](sentry::Delivery d) { deliveries.push_back(d); }});
  ASSERT_TRUE(client.flush(5s));
  client.capture_message("also held back", sentry::Level::error);
  client.close(2s);

  const auto requests = server.wait_for(count_at_least(4));
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(items_of_type(requests, "event").empty());
  for (const auto& request : requests) {
    ASSERT_EQ(request["items"].size(), 1u) << request.dump();
    EXPECT_EQ(request["items"][0]["header"]["type"], "session");
  }
  // What was held back is not taken for delivered.
  EXPECT_EQ(deliveries, std::vector{sentry::Delivery::not_sent});
}

TEST_F(ClientPeer, WithoutDebugNothingIsPrintedEvenWhenSendingFails) {
  testing::internal::CaptureStderr();
  {
    // Port 1 on loopback refuses connections.
    sentry::Client client(options_for("http://key@127.0.0.1:1/5", true));
    client.capture_message("lost", sentry::Level::error);
    client.close(2s);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ClientPeer, DebugOutputIsWholeSentryLines) {
  IngestServer server;
  testing::internal::CaptureStderr();
  {
    auto options = options_for(server.dsn());
    options.debug = true;
    sentry::Client client(std::move(options));
    client.capture_message("hello", sentry::Level::info);
    client.close(2s);
  }
  const auto text = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(text.ends_with('\n'));
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++lines) {
    EXPECT_EQ(text.compare(at, 9, "[sentry] "), 0) << text.substr(at);
  }
  EXPECT_GE(lines, 3u);
}

TEST_F(ClientPeer, AStalledServiceIsAbandonedAtTheShutdownLimit) {
  sentry::testing::IngestOptions stalled;
  stalled.delay_seconds = 30;
  IngestServer server(stalled);
  sentry::Client client(options_for(server.dsn()));
  client.capture_message("stuck", sentry::Level::error);
  EXPECT_FALSE(client.flush(300ms));
  const auto before = std::chrono::steady_clock::now();
  client.close(500ms);
  // Not a speed goal: without the abort the transfer would hold close() for
  // the whole 30 s the server takes.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST_F(ClientPeer, SentryDsnAppliesOnlyWhenTheProgramGivesNone) {
  IngestServer server;
  {
    ScopedEnvironment dsn{{"SENTRY_DSN", server.dsn()}};
    sentry::Client from_environment(sentry::Options{});
    EXPECT_TRUE(from_environment.enabled());
    from_environment.capture_message("via SENTRY_DSN", sentry::Level::info);
    from_environment.close(2s);
  }
  {
    ScopedEnvironment dsn{{"SENTRY_DSN", "garbage"}};
    sentry::Client broken(sentry::Options{});
    EXPECT_FALSE(broken.enabled());
  }
  {
    ScopedEnvironment dsn{{"SENTRY_DSN", "http://other@127.0.0.1:1/9"}};
    sentry::Client own(options_for(server.dsn()));
    own.capture_message("own DSN", sentry::Level::info);
    own.close(2s);
  }
  const auto events = items_of_type(server.wait_for(count_at_least(2)), "event");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["message"]["formatted"], "via SENTRY_DSN");
  EXPECT_EQ(events[1]["message"]["formatted"], "own DSN");
}

TEST_F(ClientPeer, ProxyVariablesRouteTheRequest) {
  for (const char* variable : {"HTTP_PROXY", "http_proxy"}) {
    SCOPED_TRACE(variable);
    IngestServer proxy;
    ScopedEnvironment via{{variable, "http://127.0.0.1:" + std::to_string(proxy.port())}};
    // The ingestion host does not exist; only the proxy can deliver.
    sentry::Client client(options_for("http://key@ingest.tessavondri.invalid/42"));
    client.capture_message("through the proxy", sentry::Level::info);
    client.close(2s);
    const auto requests = proxy.wait_for(count_at_least(1));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "http://ingest.tessavondri.invalid/api/42/envelope/");
  }
}

TEST_F(ClientPeer, ARefusingProxyLosesEventsQuietly) {
  IngestServer server;
  ScopedEnvironment via{{"HTTP_PROXY", "http://127.0.0.1:1"}};
  testing::internal::CaptureStderr();
  sentry::Client client(options_for(server.dsn()));
  client.capture_message("never direct", sentry::Level::error);
  client.close(2s);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientPeer, SslVerifyFalseAcceptsAnUntrustedCertificate) {
  sys::testing::TempDir folder;
  const auto pem = folder.path() / "server.pem";
  const auto command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                       pem.string() + "' -out '" + pem.string() + ".crt' 2>/dev/null && cat '" + pem.string() +
                       ".crt' >> '" + pem.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  sentry::testing::IngestOptions tls;
  tls.tls_certificate = pem;
  IngestServer server(tls);
  {
    sentry::Client checked(options_for(server.dsn()));
    checked.capture_message("refused: untrusted", sentry::Level::error);
    checked.close(2s);
  }
  EXPECT_TRUE(server.requests().empty());
  {
    ScopedEnvironment unchecked{{"SSL_VERIFY", "false"}};
    sentry::Client client(options_for(server.dsn()));
    client.capture_message("accepted", sentry::Level::error);
    client.close(2s);
  }
  const auto events = items_of_type(server.wait_for(count_at_least(1)), "event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["message"]["formatted"], "accepted");
}

TEST_F(ClientPeer, APanicIsSentAsAFatalUnhandledExceptionBeforeTheReportReturns) {
  IngestServer server;
  auto guard = sentry::init(options_for(server.dsn(), true));
  sys::report_panic(std::make_exception_ptr(std::out_of_range("index 7 past the end")), "context thread");
  // Flushed inside report_panic: no waiting here.
  const auto requests = server.requests();
  const auto events = items_of_type(requests, "event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "fatal");
  const auto& exception = events[0]["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::out_of_range");
  EXPECT_EQ(exception["value"], "index 7 past the end");
  EXPECT_EQ(exception["mechanism"]["handled"], false);
  EXPECT_EQ(exception["mechanism"]["data"]["unit"], "context thread");
  const auto sessions = items_of_type(requests, "session");
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1]["status"], "crashed");
}

}  // namespace
