#include "webview/modules.hpp"
#include "webview/plugins/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "webview/plugins/http/testing/grants.hpp"
#include "system/testing/loopback_server.hpp"
#include "webview/testing/app.hpp"

namespace webview::plugins {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using sys::testing::LoopbackServer;
using sys::testing::ReceivedRequest;
using ::testing::StartsWith;

using Send = std::function<bool(std::string_view)>;

std::string response(std::string_view status_line, std::string_view headers, std::string_view body) {
  return "HTTP/1.1 " + std::string(status_line) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// The routes the tests use; "/stall" holds its answer until released.
class Routes {
 public:
  void operator()(const ReceivedRequest& request, const Send& send) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/echo") {
      send(response("200 OK", "X-Reply: yes\r\nContent-Type: application/octet-stream\r\n",
                    request.method + "\n" + request.body));
    } else if (path == "/missing") {
      send(response("404 Not Found", "", "nothing here"));
    } else if (path == "/moved") {
      send(response("302 Found", "Location: /echo?moved\r\nX-Hop: 1\r\n", "go"));
    } else if (path == "/redirect") {
      // /redirect?status=307&to=<address>, the address as it stands.
      const std::string query = request.target.substr(request.target.find('?') + 1);
      const auto to = query.find("to=");
      const std::string status = query.starts_with("status=") ? query.substr(7, 3) : "302";
      send(response(status + " Redirect", "Location: " + query.substr(to + 3) + "\r\n", ""));
    } else if (path == "/drip") {
      // Never silent for long, never done.
      if (!send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
      while (!released_within(std::chrono::milliseconds(100)) && send("x")) {
      }
    } else if (path == "/stall") {
      released_within(std::chrono::minutes(1));
      send(response("200 OK", "", "late"));
    } else if (path == "/huge") {
      // More than the plug-in keeps, without a length, until the client leaves.
      if (!send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
      const std::string chunk(1 << 20, 'x');
      for (int i = 0; i < 256 && send(chunk); ++i) {
      }
    } else {
      send(response("500 Internal Server Error", "", "no route"));
    }
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  bool released_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return released_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

sys::testing::Handler routed(std::shared_ptr<Routes> routes) {
  return [routes](const ReceivedRequest& q, const Send& s) { (*routes)(q, s); };
}

// [[name, value], ...] as the page sends it.
Json header_list(std::initializer_list<std::pair<const char*, const char*>> headers) {
  Json out = Json::array();
  for (const auto& [name, value] : headers) out.push_back(Json::array({name, value}));
  return out;
}

// The HTTP plug-in as the app grants it: fetch with the four http and https
// patterns, the other three without a scope.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { start({"http://*", "https://*", "http://*:*", "https://*:*"}); }
  void TearDown() override { routes->release(); }

  // (Re)starts the app with fetch scoped to `patterns`.
  void start(const std::vector<std::string>& patterns, HttpLimits limits = {}) {
    app.reset();
    auto context = webview::testing::small_context();
    http::testing::grant_http(context.command_authority, patterns);
    builder = std::make_unique<Builder>(modules::builtin_plugins());
    builder->plugin(http_plugin(limits));
    app = webview::testing::start(*builder, std::move(context));
  }

  headless::Reply call(const char* command, Json args) {
    return app->backend().invoke_and_wait({std::string("plugin:http|") + command, std::move(args)});
  }
  std::future<headless::Reply> call_later(const char* command, Json args) {
    return app->backend().invoke({std::string("plugin:http|") + command, std::move(args)});
  }
  std::size_t resources_held() const { return app->handle().resources().size(); }

  // fetch_read_body, then the bytes as the page takes them from the body
  // channel.
  std::string read_body(const Json& rid) {
    auto id = call("fetch_read_body", {{"rid", rid}});
    if (!id.ok || !id.value.is_string()) return "fetch_read_body failed: " + id.value.dump();
    auto body = app->handle().body_channel().take("main", BodyDirection::to_page, id.value.get<std::string>());
    if (!body) return "nothing under " + id.value.dump();
    return std::string(body->begin(), body->end());
  }
  // A body as the page posts it to the body channel.
  std::string posted(std::string_view bytes, const std::string& window = "main") {
    return app->handle().body_channel().put_posted(window, std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
  }

  // fetch, then fetch_send: the response head, or the first error.
  headless::Reply send(Json config) {
    auto rid = call("fetch", {{"clientConfig", std::move(config)}});
    if (!rid.ok) return rid;
    return call("fetch_send", {{"rid", rid.value}});
  }

  // fetch_send's reply, waited for with a generous limit.
  headless::Reply send_within_a_minute(Json config) {
    auto rid = call("fetch", {{"clientConfig", std::move(config)}});
    if (!rid.ok) return rid;
    auto reply = call_later("fetch_send", {{"rid", rid.value}});
    if (reply.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return {false, "no reply within a minute"};
    return reply.get();
  }

  std::shared_ptr<Routes> routes = std::make_shared<Routes>();
  LoopbackServer server{routed(routes)};
  std::unique_ptr<Builder> builder;
  std::unique_ptr<headless::RunningApp> app;
};

TEST_F(HttpTest, GetReturnsStatusHeadersUrlAndBody) {
  auto head =
      send({{"method", "GET"}, {"url", server.url("/echo?a=1")}, {"headers", header_list({{"X-Custom", "one"}})}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["statusText"], "OK");
  EXPECT_EQ(head.value["url"], server.url("/echo?a=1"));
  EXPECT_THAT(head.value["headers"], Contains(Json::array({"X-Reply", "yes"})));
  EXPECT_EQ(read_body(head.value["rid"]), "GET\n");
  EXPECT_EQ(resources_held(), 0u);

  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/echo?a=1");
  ASSERT_NE(seen.header("x-custom"), nullptr);
  EXPECT_EQ(*seen.header("x-custom"), "one");
  EXPECT_EQ(seen.header("content-type"), nullptr);
}

TEST_F(HttpTest, BodiesGoOutByteForByteWithOnlyTheHeadersThePageSet) {
  const std::string bytes("\x00\x01\xff{\"a\":1}", 10);
  Json data = Json::array();
  for (unsigned char c : bytes) data.push_back(c);
  struct Case {
    const char* method;
    Json headers;
    const char* content_type;  // what the server sees; null for none
  } cases[] = {
      {"POST", header_list({{"Content-Type", "application/json"}}), "application/json"},
      {"PUT", Json::array(), nullptr},
      {"PATCH", header_list({{"content-type", "text/plain"}}), "text/plain"},
  };
  for (const auto& c : cases) {
    auto head = send({{"method", c.method}, {"url", server.url("/echo")}, {"headers", c.headers}, {"data", data}});
    ASSERT_TRUE(head.ok) << c.method << ": " << head.value;
    EXPECT_EQ(read_body(head.value["rid"]), std::string(c.method) + "\n" + bytes) << c.method;
    const auto seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, bytes);
    EXPECT_EQ(seen.header("expect"), nullptr) << c.method;
    if (c.content_type) {
      ASSERT_NE(seen.header("content-type"), nullptr) << c.method;
      EXPECT_EQ(*seen.header("content-type"), c.content_type);
    } else {
      EXPECT_EQ(seen.header("content-type"), nullptr) << c.method;
    }
  }
}

TEST_F(HttpTest, PostedBodiesGoOutOnceAndOnlyForTheWindowThatPostedThem) {
  const std::string bytes("\x00\xfe binary \r\n", 13);
  const std::string id = posted(bytes);
  auto head = send({{"method", "PUT"}, {"url", server.url("/echo")}, {"data", id}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_EQ(read_body(head.value["rid"]), "PUT\n" + bytes);
  EXPECT_EQ(server.requests().back().body, bytes);

  const std::string elsewhere = posted("not for main", "other");
  // A body made for the page is not one it posted.
  auto given = send({{"url", server.url("/echo")}});
  ASSERT_TRUE(given.ok) << given.value;
  auto made = call("fetch_read_body", {{"rid", given.value["rid"]}});
  ASSERT_TRUE(made.ok && made.value.is_string()) << made.value;
  const std::string to_page = made.value;
  for (const std::string& refused : {id, elsewhere, to_page}) {
    auto reply = call("fetch", {{"clientConfig", {{"method", "POST"}, {"url", server.url("/echo")}, {"data", refused}}}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "request body " + refused + " does not exist or was already used");
  }
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(resources_held(), 0u);
}

TEST_F(HttpTest, BodiesAPageLeftBehindEndWithIt) {
  const std::string unsent = posted("never sent");
  auto head = send({{"url", server.url("/echo")}});
  ASSERT_TRUE(head.ok) << head.value;
  auto unread = call("fetch_read_body", {{"rid", head.value["rid"]}});
  ASSERT_TRUE(unread.ok) << unread.value;
  const std::string other_window = posted("kept", "other");
  ASSERT_EQ(app->handle().body_channel().size(), 3u);

  ASSERT_TRUE(app->handle().get_window("main")->reload());
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app->handle().body_channel().size() > 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto& channel = app->handle().body_channel();
  EXPECT_FALSE(channel.take("main", BodyDirection::from_page, unsent));
  EXPECT_FALSE(channel.take("main", BodyDirection::to_page, unread.value.get<std::string>()));
  EXPECT_TRUE(channel.take("other", BodyDirection::from_page, other_window));
}

TEST_F(HttpTest, ErrorStatusesAndRedirectionsReachThePageAsResponses) {
  auto missing = send({{"url", server.url("/missing")}});
  ASSERT_TRUE(missing.ok) << missing.value;
  EXPECT_EQ(missing.value["status"], 404);
  EXPECT_EQ(missing.value["statusText"], "Not Found");
  EXPECT_EQ(read_body(missing.value["rid"]), "nothing here");

  auto moved = send({{"url", server.url("/moved")}});
  ASSERT_TRUE(moved.ok) << moved.value;
  EXPECT_EQ(moved.value["status"], 200);
  EXPECT_EQ(moved.value["url"], server.url("/echo?moved"));
  // Only the final response's headers.
  EXPECT_THAT(moved.value["headers"], ::testing::Not(Contains(Json::array({"X-Hop", "1"}))));
  read_body(moved.value["rid"]);

  auto kept = send({{"url", server.url("/moved")}, {"maxRedirections", 0}});
  ASSERT_TRUE(kept.ok) << kept.value;
  EXPECT_EQ(kept.value["status"], 302);
  EXPECT_THAT(kept.value["headers"], Contains(Json::array({"Location", "/echo?moved"})));
  EXPECT_EQ(read_body(kept.value["rid"]), "go");
  EXPECT_EQ(resources_held(), 0u);
}

TEST_F(HttpTest, CancelAbortsAPendingSendAndFreesTheRequest) {
  auto rid = call("fetch", {{"clientConfig", {{"url", server.url("/stall")}}}});
  ASSERT_TRUE(rid.ok) << rid.value;
  auto pending = call_later("fetch_send", {{"rid", rid.value}});
  for (int i = 0; i < 6000 && server.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.requests().size(), 1u);

  auto cancelled = call("fetch_cancel", {{"rid", rid.value}});
  EXPECT_TRUE(cancelled.ok) << cancelled.value;
  auto sent = pending.get();
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.value, "the request was cancelled");
  EXPECT_EQ(resources_held(), 0u);

  auto again = call("fetch_cancel", {{"rid", rid.value}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "resource " + rid.value.dump() + " does not exist or was already freed");
}

TEST_F(HttpTest, OnlyHttpAndHttpsAddressesPassTheScopeWithOrWithoutAPort) {
  struct Case {
    std::string url;
    bool admitted;
  } cases[] = {
      {server.url("/echo"), true},
      {"http://127.0.0.1/echo", true},
      {"https://example.com", true},
      {"https://example.com:8443/x", true},
      {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/", false},
      {"file:///etc/passwd", false},
      {"gopher://example.com/", false},
  };
  for (const auto& c : cases) {
    auto rid = call("fetch", {{"clientConfig", {{"url", c.url}}}});
    EXPECT_EQ(rid.ok, c.admitted) << c.url << ": " << rid.value;
    if (c.admitted) {
      EXPECT_TRUE(call("fetch_cancel", {{"rid", rid.value}}).ok);
    } else {
      EXPECT_EQ(rid.value, "url not allowed on the configured scope: " + c.url);
    }
  }
  EXPECT_EQ(resources_held(), 0u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, AnAddressWithoutAPortUsesTheSchemeDefault) {
  std::unique_ptr<LoopbackServer> on_80;
  try {
    on_80 = std::make_unique<LoopbackServer>(routed(routes), 80);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 80 is not available here";
  }
  auto head = send({{"url", "http://127.0.0.1/echo"}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_EQ(head.value["url"], "http://127.0.0.1/echo");
  EXPECT_EQ(read_body(head.value["rid"]), "GET\n");
}

TEST_F(HttpTest, BadClientConfigsAreClearErrors) {
  const std::string base = server.url("/echo");
  struct Case {
    Json config;
    std::string error;
  } cases[] = {
      {"text", "clientConfig must be an object"},
      {Json::object(), "clientConfig.url must be a string"},
      {{{"url", "not a url"}}, "invalid URL \"not a url\""},
      {{{"url", "http://"}}, "invalid URL \"http://\""},
      {{{"url", "http://user:secret@127.0.0.1/"}}, "a URL with credentials cannot be fetched; send them in a header"},
      {{{"url", base}, {"method", "GE T"}}, "invalid HTTP method: GE T"},
      {{{"url", base}, {"method", 7}}, "invalid HTTP method: 7"},
      {{{"url", base}, {"headers", Json::array({Json::array({"a", "b", "c"})})}},
       "clientConfig.headers must be a list of [name, value] pairs"},
      {{{"url", base}, {"headers", header_list({{"Bad Name", "v"}})}}, "invalid header name: Bad Name"},
      {{{"url", base}, {"headers", header_list({{"X-Split", "a\r\nInjected: 1"}})}},
       "invalid value for header X-Split"},
      {{{"url", base}, {"data", {1, 256}}}, "clientConfig.data must be a list of bytes, a body id or null"},
      {{{"url", base}, {"data", {-1}}}, "clientConfig.data must be a list of bytes, a body id or null"},
      {{{"url", base}, {"data", true}}, "clientConfig.data must be a list of bytes, a body id or null"},
      {{{"url", base}, {"data", "abc"}}, "request body abc does not exist or was already used"},
      {{{"url", base}, {"connectTimeout", -5}}, "clientConfig.connectTimeout must be a non-negative integer"},
      {{{"url", base}, {"maxRedirections", 1.5}}, "clientConfig.maxRedirections must be a non-negative integer"},
  };
  for (const auto& c : cases) {
    auto reply = call("fetch", {{"clientConfig", c.config}});
    EXPECT_FALSE(reply.ok) << c.config;
    EXPECT_EQ(reply.value, c.error) << c.config;
  }
  EXPECT_EQ(resources_held(), 0u);
}

TEST_F(HttpTest, ResourceIdsThatAreUnknownFreedOrOfTheWrongKindAreRefused) {
  auto head = send({{"url", server.url("/echo")}});
  ASSERT_TRUE(head.ok) << head.value;
  const Json body_rid = head.value["rid"];
  ASSERT_TRUE(call("fetch_read_body", {{"rid", body_rid}}).ok);
  auto request_rid = call("fetch", {{"clientConfig", {{"url", server.url("/echo")}}}}).value;

  struct Case {
    const char* command;
    Json rid;
    std::string error;
  } cases[] = {
      {"fetch_read_body", body_rid, "resource " + body_rid.dump() + " does not exist or was already freed"},
      {"fetch_send", 999999, "resource 999999 does not exist or was already freed"},
      {"fetch_read_body", request_rid, "resource " + request_rid.dump() + " is not an HTTP response"},
      {"fetch_send", 0, "command plugin:http|fetch_send received an invalid argument `rid`: expected a resource id"},
      {"fetch_cancel", -3,
       "command plugin:http|fetch_cancel received an invalid argument `rid`: expected a resource id"},
      {"fetch_send", "1", "command plugin:http|fetch_send received an invalid argument `rid`: expected an integer"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.command, {{"rid", c.rid}});
    EXPECT_FALSE(reply.ok) << c.command << " " << c.rid;
    EXPECT_EQ(reply.value, c.error) << c.command << " " << c.rid;
  }

  auto first = call("fetch_send", {{"rid", request_rid}});
  ASSERT_TRUE(first.ok) << first.value;
  auto second = call("fetch_send", {{"rid", request_rid}});
  EXPECT_FALSE(second.ok);
  ASSERT_TRUE(call("fetch_read_body", {{"rid", first.value["rid"]}}).ok);
  EXPECT_EQ(resources_held(), 0u);
}

TEST_F(HttpTest, TransportFailuresAndOversizedBodiesFailTheSend) {
  std::string closed_url;
  {
    LoopbackServer gone{[](const ReceivedRequest&, const Send&) {}};
    closed_url = gone.url("/echo");
  }
  auto refused = send({{"url", closed_url}, {"connectTimeout", 2000}});
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.value.get<std::string>(), StartsWith("error sending request for url (" + closed_url + "): "));

  auto huge = send({{"url", server.url("/huge")}});
  EXPECT_FALSE(huge.ok);
  EXPECT_EQ(huge.value, "the response body is larger than 134217728 bytes");
  EXPECT_EQ(resources_held(), 0u);
}

TEST_F(HttpTest, RedirectionsAreHeldToTheScopeAndTheRulesOfTheFirstAddress) {
  LoopbackServer other{routed(routes)};
  const std::string here = "http://127.0.0.1:" + std::to_string(server.port());
  start({here + "/*"});
  struct Case {
    std::string to;
    std::string error;
  } cases[] = {
      {other.url("/echo"), "url not allowed on the configured scope: " + other.url("/echo")},
      {"https://127.0.0.1:" + std::to_string(server.port()) + "/echo",
       "url not allowed on the configured scope: https://127.0.0.1:" + std::to_string(server.port()) + "/echo"},
      {"http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/echo",
       "a redirection to a URL with credentials was refused: " + server.url("/echo")},
      {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
       "url not allowed on the configured scope: ftp://127.0.0.1:" + std::to_string(server.port()) + "/"},
  };
  for (const auto& c : cases) {
    auto head = send({{"url", server.url("/redirect?to=" + c.to)}});
    EXPECT_FALSE(head.ok) << c.to;
    EXPECT_EQ(head.value, c.error) << c.to;
  }
  // Nothing went past the first hop: no other host, no credentials sent.
  EXPECT_TRUE(other.requests().empty());
  for (const auto& seen : server.requests()) {
    EXPECT_EQ(seen.target.substr(0, 10), "/redirect?");
    EXPECT_EQ(seen.header("authorization"), nullptr);
  }
  EXPECT_EQ(resources_held(), 0u);

  // Within the scope a redirection is followed.
  auto inside = send({{"url", server.url("/redirect?to=/echo?inside")}});
  ASSERT_TRUE(inside.ok) << inside.value;
  EXPECT_EQ(inside.value["url"], server.url("/echo?inside"));
  EXPECT_EQ(read_body(inside.value["rid"]), "GET\n");
}

TEST_F(HttpTest, RedirectionsChangeMethodBodyAndCredentialsAsABrowserWould) {
  LoopbackServer other{routed(routes)};
  struct Case {
    const char* status;
    bool cross_origin;
    const char* method;  // seen at the target
    bool keeps_body;
  } cases[] = {
      {"302", false, "GET", false},
      {"303", false, "GET", false},
      {"307", false, "POST", true},
      {"308", true, "POST", true},
      {"301", true, "GET", false},
  };
  for (const auto& c : cases) {
    const std::string target = (c.cross_origin ? other : server).url("/echo");
    auto head = send({{"method", "POST"},
                      {"url", server.url("/redirect?status=" + std::string(c.status) + "&to=" + target)},
                      {"headers", header_list({{"Authorization", "Bearer t"}, {"Content-Type", "text/plain"}})},
                      {"data", {'h', 'i'}}});
    ASSERT_TRUE(head.ok) << c.status << ": " << head.value;
    EXPECT_EQ(head.value["url"], target);
    EXPECT_EQ(read_body(head.value["rid"]),
              std::string(c.method) + "\n" + (c.keeps_body ? "hi" : ""))
        << c.status;
    const auto seen = (c.cross_origin ? other : server).requests().back();
    EXPECT_EQ(seen.method, c.method) << c.status;
    EXPECT_EQ(seen.header("content-type") != nullptr, c.keeps_body) << c.status;
    EXPECT_EQ(seen.header("authorization") != nullptr, !c.cross_origin) << c.status;
  }
}

TEST_F(HttpTest, TooManyRedirectionsFailNamingTheLastAddress) {
  const std::string loop = server.url("/redirect?to=/redirect?to=/echo");
  auto head = send({{"url", loop}, {"maxRedirections", 1}});
  EXPECT_FALSE(head.ok);
  EXPECT_EQ(head.value, "error sending request for url (" + server.url("/redirect?to=/echo") +
                            "): more than 1 redirections");
}

// A listener whose queue is full: the next connection attempt is never answered.
class FullListener {
 public:
  FullListener() : listener_(::socket(AF_INET, SOCK_STREAM, 0)), filler_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot set up a full listener");
    port_ = ntohs(address.sin_port);
  }
  ~FullListener() {
    ::close(filler_);
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int listener_;
  int filler_;
  std::uint16_t port_ = 0;
};

TEST_F(HttpTest, EveryTransferIsBoundedByItsConnectTimeoutAStallGuardAndADeadline) {
  HttpLimits limits;
  limits.stall_timeout = std::chrono::seconds(2);
  limits.deadline = std::chrono::milliseconds(6000);
  start({"http://*:*"}, limits);
  FullListener full;
  struct Case {
    Json config;
    std::string error;
  } cases[] = {
      {{{"url", full.url()}, {"connectTimeout", 300}},
       "error sending request for url (" + full.url() + "): no connection within 300 ms"},
      // A server that takes the request and never answers.
      {{{"url", server.url("/stall")}}, "error sending request for url (" + server.url("/stall") + "): nothing moved for 2 s"},
      // One that keeps sending and never finishes.
      {{{"url", server.url("/drip")}},
       "error sending request for url (" + server.url("/drip") + "): the exchange did not finish within 6000 ms"},
  };
  for (const auto& c : cases) {
    auto head = send_within_a_minute(c.config);
    EXPECT_FALSE(head.ok) << c.config;
    EXPECT_EQ(head.value, c.error) << c.config;
  }
  EXPECT_EQ(resources_held(), 0u);
}

}  // namespace
}  // namespace webview::plugins
