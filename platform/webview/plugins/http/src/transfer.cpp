#include "transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "webview/url.hpp"

namespace webview::plugins::http {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using Clock = std::chrono::steady_clock;

struct Progress {
  HttpResponse response;
  CURL* easy = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::seconds stall_timeout{};
  std::size_t announced = 0;  // the Content-Length of the current response
  bool too_large = false;
  // The stall guard is ours, not curl's low-speed check: that one ends with
  // the same code as the deadline, and telling the two apart by the clock
  // fails when curl's clock runs a hair ahead of ours.
  curl_off_t moved = 0;
  Clock::time_point last_moved = Clock::now();
  bool stalled = false;
};

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

bool same_name(std::string_view header, std::string_view lower) {
  return std::equal(header.begin(), header.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Status lines start a new response (a redirection or an interim 1xx), so
// the headers collected so far are dropped.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    progress.response.headers.clear();
    progress.announced = 0;
    const auto code = line.find(' ');
    const auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    progress.response.status_text = reason == std::string_view::npos ? "" : trimmed(line.substr(reason + 1));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    auto& [name, value] = progress.response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    if (same_name(name, "content-length")) progress.announced = std::strtoull(value.c_str(), nullptr, 10);
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  auto& body = progress.response.body;
  const std::size_t bytes = size * count;
  if (body.size() + bytes > kMaxResponseBodyBytes) {
    progress.too_large = true;
    return 0;  // curl stops with a write error
  }
  // Room for the announced length at once: growing by doubling would copy
  // the body over and over and, for a moment, hold it twice and more.
  if (body.empty() && progress.announced > 0) body.reserve(std::min<std::size_t>(progress.announced, kMaxResponseBodyBytes));
  body.insert(body.end(), data, data + bytes);
  return bytes;
}

bool connected(CURL* easy) {
  curl_off_t ready = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready);
  return ready != 0;
}

// Called often while bytes flow and about once a second while none do.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& progress = *static_cast<Progress*>(user);
  if (progress.cancelled->load()) return 1;
  const auto now = Clock::now();
  // Until the request is on its way, the connect timeout is the bound.
  if (!connected(progress.easy) || down + up != progress.moved) {
    progress.moved = down + up;
    progress.last_moved = now;
    return 0;
  }
  progress.stalled = now - progress.last_moved >= progress.stall_timeout;
  return progress.stalled ? 1 : 0;
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) { return same_name(header.first, name); });
}

void drop_headers(HeaderList& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& header) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return same_name(header.first, name); });
  });
}

// One request on the wire; redirections change its address and may change
// its method, body and headers.
struct Hop {
  std::string url;
  std::string method;
  HeaderList headers;
  const std::vector<std::uint8_t>* body = nullptr;
};

std::unique_ptr<curl_slist, ListDeleter> header_list(const Hop& hop) {
  std::unique_ptr<curl_slist, ListDeleter> list;
  const auto append = [&](const std::string& line) { list.reset(curl_slist_append(list.release(), line.c_str())); };
  for (const auto& [name, value] : hop.headers) append(value.empty() ? name + ";" : name + ": " + value);
  // curl would otherwise wait for "100 Continue" on larger bodies and label
  // every body as a form.
  if (!has_header(hop.headers, "expect")) append("Expect:");
  if (hop.body && !has_header(hop.headers, "content-type")) append("Content-Type:");
  return list;
}

void configure_method(CURL* easy, const Hop& hop) {
  if (hop.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body->data());
  }
  if (hop.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (hop.method != (hop.body ? "POST" : "GET")) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
}

std::string origin_of(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return {};
  const std::uint16_t port = parsed->port.value_or(parsed->scheme == "https" ? 443 : 80);
  return parsed->scheme + "://" + parsed->host + ":" + std::to_string(port);
}

bool is_redirection(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a browser's fetch does to a request it sends on to `next`.
void redirect(Hop& hop, long status, std::string next) {
  const bool to_get = ((status == 301 || status == 302) && hop.method == "POST") ||
                      (status == 303 && hop.method != "GET" && hop.method != "HEAD");
  if (to_get) {
    hop.method = "GET";
    hop.body = nullptr;
    drop_headers(hop.headers, {"content-type", "content-encoding", "content-language", "content-location"});
  }
  // Credentials the page meant for one origin are not handed to another.
  if (origin_of(hop.url) != origin_of(next)) drop_headers(hop.headers, {"authorization"});
  hop.url = std::move(next);
}

void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HopAnswer {
  HttpResponse response;
  std::string location;  // where a redirection points, absolute; empty when none
};

std::string failure_text(const Hop& hop, std::string_view reason) {
  return "error sending request for url (" + hop.url + "): " + std::string(reason);
}

// Which of curl's two timers ran out: the connect timeout while connecting,
// when it is the shorter, or else the overall deadline.
std::string timeout_text(CURL* easy, const Hop& hop, const HttpLimits& limits, std::chrono::milliseconds connect_timeout,
                         std::chrono::milliseconds remaining) {
  if (!connected(easy) && connect_timeout < remaining)
    return failure_text(hop, "no connection within " + std::to_string(connect_timeout.count()) + " ms");
  return failure_text(hop, "the exchange did not finish within " + std::to_string(limits.deadline.count()) + " ms");
}

std::expected<HopAnswer, std::string> send(const Hop& hop, const HttpRequest& request, const HttpLimits& limits,
                                           Clock::time_point deadline, const std::atomic<bool>& cancelled) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("error sending request: the HTTP client could not start"));
  Progress progress;
  progress.easy = easy.get();
  progress.cancelled = &cancelled;
  progress.stall_timeout = limits.stall_timeout;
  char error[CURL_ERROR_SIZE] = {};
  auto headers = header_list(hop);
  const std::chrono::milliseconds connect_timeout =
      request.connect_timeout_ms && *request.connect_timeout_ms > 0
          ? std::chrono::milliseconds(std::min<std::uint64_t>(*request.connect_timeout_ms, 86'400'000))
          : limits.connect_timeout;
  // Rounded up, so a timeout before the deadline is never taken for it.
  const auto remaining = std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                                  std::chrono::milliseconds(1));

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  configure_method(e, hop);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &progress);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  const CURLcode result = curl_easy_perform(e);
  if (cancelled.load()) return std::unexpected(std::string(kCancelledText));
  if (progress.stalled)
    return std::unexpected(failure_text(hop, "nothing moved for " + std::to_string(limits.stall_timeout.count()) + " s"));
  if (progress.too_large)
    return std::unexpected("the response body is larger than " + std::to_string(kMaxResponseBodyBytes) + " bytes");
  if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(timeout_text(e, hop, limits, connect_timeout, remaining));
  if (result != CURLE_OK)
    return std::unexpected(failure_text(hop, error[0] ? std::string(error) : std::string(curl_easy_strerror(result))));
  HopAnswer answer{std::move(progress.response), {}};
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.response.status);
  char* location = nullptr;
  curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
  if (location) answer.location = location;
  answer.response.url = hop.url;
  return answer;
}

}  // namespace

std::expected<HttpResponse, std::string> perform(const HttpRequest& request, const HttpLimits& limits,
                                                 const AddressCheck& admit, const std::atomic<bool>& cancelled) {
  initialise_curl();
  const auto deadline = Clock::now() + limits.deadline;
  Hop hop{request.url, request.method, request.headers, request.body.get()};
  for (std::uint64_t followed = 0;; ++followed) {
    auto answer = send(hop, request, limits, deadline, cancelled);
    if (!answer) return std::unexpected(std::move(answer.error()));
    const long status = answer->response.status;
    if (request.max_redirections == 0 || !is_redirection(status) || answer->location.empty())
      return std::move(answer->response);
    if (followed == request.max_redirections)
      return std::unexpected(failure_text(hop, "more than " + std::to_string(followed) + " redirections"));
    auto next = redirect_target(answer->location);
    if (!next) return std::unexpected(std::move(next.error()));
    if (auto admitted = admit(*next); !admitted) return std::unexpected(std::move(admitted.error()));
    redirect(hop, status, std::move(*next));
  }
}

}  // namespace webview::plugins::http
