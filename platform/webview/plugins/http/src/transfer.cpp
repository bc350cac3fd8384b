#include "transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace webview::plugins::http {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Progress {
  HttpResponse response;
  const std::atomic<bool>* cancelled = nullptr;
  bool too_large = false;
};

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Status lines start a new response (a redirection or an interim 1xx), so
// the headers collected so far are dropped.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    progress.response.headers.clear();
    const auto code = line.find(' ');
    const auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    progress.response.status_text = reason == std::string_view::npos ? "" : trimmed(line.substr(reason + 1));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    progress.response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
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
  body.insert(body.end(), data, data + bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Progress*>(user)->cancelled->load() ? 1 : 0;
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
    return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  });
}

std::unique_ptr<curl_slist, ListDeleter> header_list(const HttpRequest& request) {
  std::unique_ptr<curl_slist, ListDeleter> list;
  const auto append = [&](const std::string& line) { list.reset(curl_slist_append(list.release(), line.c_str())); };
  for (const auto& [name, value] : request.headers) append(value.empty() ? name + ";" : name + ": " + value);
  // curl would otherwise wait for "100 Continue" on larger bodies and label
  // every body as a form.
  if (!has_header(request.headers, "expect")) append("Expect:");
  if (request.body && !has_header(request.headers, "content-type")) append("Content-Type:");
  return list;
}

void configure_method(CURL* easy, const HttpRequest& request) {
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST" && request.body) {
    // curl's own POST, which redirections may turn into GET as browsers do.
  } else if (request.method != "GET" || request.body) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<HttpResponse, std::string> perform(const HttpRequest& request, const std::atomic<bool>& cancelled) {
  initialise_curl();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("error sending request: the HTTP client could not start"));
  Progress progress;
  progress.cancelled = &cancelled;
  char error[CURL_ERROR_SIZE] = {};
  auto headers = header_list(request);

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.max_redirections > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::min<std::uint64_t>(request.max_redirections, 1000)));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (request.connect_timeout_ms)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<std::uint64_t>(*request.connect_timeout_ms, 86'400'000)));
  configure_method(e, request);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &progress);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  const CURLcode result = curl_easy_perform(e);
  if (cancelled.load()) return std::unexpected(std::string(kCancelledText));
  if (progress.too_large)
    return std::unexpected("the response body is larger than " + std::to_string(kMaxResponseBodyBytes) + " bytes");
  if (result != CURLE_OK)
    return std::unexpected("error sending request for url (" + request.url +
                           "): " + (error[0] ? std::string(error) : std::string(curl_easy_strerror(result))));
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &progress.response.status);
  char* effective = nullptr;
  curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);
  progress.response.url = effective ? effective : request.url;
  return std::move(progress.response);
}

}  // namespace webview::plugins::http
