#include "transport.hpp"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "sentry/version.hpp"

namespace sentry {
namespace {

constexpr std::size_t kMaxQueued = 64;
constexpr std::chrono::seconds kDefaultRetryAfter{60};
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTransferTimeoutMs = 30'000;

// The service answers 429 with the seconds to wait; anything else means a minute.
std::chrono::seconds retry_after(std::string_view value) {
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
  unsigned long seconds = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) return kDefaultRetryAfter;
  return std::chrono::seconds(seconds);
}

struct Response {
  std::string retry_after;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size() &&
      std::ranges::equal(line.substr(0, kName.size()), kName,
                         [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
    static_cast<Response*>(user)->retry_after = std::string(line.substr(kName.size()));
  }
  return size * count;
}

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

Transport::Transport(TransportSettings settings, DebugLog log)
    : settings_(std::move(settings)), log_(log), worker_([this] { run(); }) {}

Transport::~Transport() { shutdown(std::chrono::milliseconds(0)); }

void Transport::send(std::string envelope) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (queue_.size() >= kMaxQueued) {
      log_.line("queue full; dropping an envelope");
      return;
    }
    queue_.push_back(std::move(envelope));
  }
  wake_.notify_one();
}

bool Transport::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return (queue_.empty() && !busy_) || stopping_; }) &&
         queue_.empty() && !busy_;
}

void Transport::shutdown(std::chrono::milliseconds timeout) {
  if (!worker_.joinable()) return;
  if (!flush(timeout)) log_.line("shutdown limit reached; abandoning unsent envelopes");
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    abort_ = true;
    // Under the lock, so the worker cannot free the handle meanwhile.
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
  }
  wake_.notify_all();
  worker_.join();
}

void Transport::run() {
  // A peer closing the connection must not end the program through SIGPIPE;
  // blocked here, it only fails the write.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  pthread_setname_np(pthread_self(), "sentry-transport");

  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLM* multi = curl_multi_init();
  {
    std::lock_guard lock(mutex_);
    multi_ = multi;
  }
  while (true) {
    std::string envelope;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      envelope = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    deliver(multi, envelope);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
  }
  curl_multi_cleanup(multi);
  idle_.notify_all();
}

void Transport::deliver(void* multi_handle, const std::string& envelope) {
  auto* multi = static_cast<CURLM*>(multi_handle);
  if (std::chrono::steady_clock::now() < disabled_until_) {
    log_.line("rate limited; dropping an envelope");
    return;
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr || multi == nullptr) {
    log_.line("cannot create an HTTP request; dropping an envelope");
    if (easy != nullptr) curl_easy_cleanup(easy);
    return;
  }
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
  headers = curl_slist_append(headers, ("X-Sentry-Auth: " + settings_.auth_header).c_str());
  const std::string agent = std::string(kSdkName) + "/" + std::string(kSdkVersion);
  Response response;

  curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
  // An empty proxy tells libcurl to ignore its own reading of the environment.
  curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy.value_or("").c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, settings_.verify_tls ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, settings_.verify_tls ? 2L : 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);

  curl_multi_add_handle(multi, easy);
  int running = 1;
  while (running != 0 && !abort_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running != 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);

  if (result != CURLE_OK) {
    log_.line(std::string("sending failed: ") +
              (abort_ ? "stopped at shutdown" : curl_easy_strerror(result)));
  } else if (status == 429) {
    const auto wait = retry_after(response.retry_after);
    disabled_until_ = std::chrono::steady_clock::now() + wait;
    log_.line("rate limited by the service for " + std::to_string(wait.count()) + " s");
  } else {
    log_.line("envelope sent: HTTP " + std::to_string(status));
  }
}

}  // namespace sentry
