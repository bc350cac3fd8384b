/*
 * Sends envelopes to the service over HTTP from a single worker thread. send() queues up to 64
 * envelopes with their callbacks. The worker takes them one at a time, drops items in rate-limited
 * categories, posts the rest through a libcurl multi handle and reports a Delivery to the
 * callback. flush() waits for an empty queue and an idle worker. shutdown() flushes within its
 * limit, then stops the worker and aborts any transfer in progress.
 */
#include "transport.hpp"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "sentry/version.hpp"

namespace sentry {
namespace {

constexpr std::size_t kMaxQueued = 64;
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTransferTimeoutMs = 30'000;

struct Response {
  std::optional<std::string> retry_after;
  std::optional<std::string> rate_limits;
};

// The value of a header line when it has the given lower-case name.
std::optional<std::string> header_value(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !std::ranges::equal(line.substr(0, name.size()), name,
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
    return std::nullopt;
  }
  auto value = line.substr(name.size() + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
  return std::string(value);
}

// libcurl calls this once per header line, status line included. Returning anything but the byte
// count given would make libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  const std::string_view line(data, size * count);
  auto& response = *static_cast<Response*>(user);
  if (auto value = header_value(line, "retry-after")) response.retry_after = std::move(value);
  if (auto value = header_value(line, "x-sentry-rate-limits")) response.rate_limits = std::move(value);
  return size * count;
}

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

Transport::Transport(TransportSettings settings, DebugLog log)
    : settings_(std::move(settings)), log_(log), worker_([this] { run(); }) {}

// A zero limit means the flush does not wait, so whatever is still queued or in flight is
// abandoned.
Transport::~Transport() { shutdown(std::chrono::milliseconds(0)); }

void Transport::send(Envelope envelope, DeliveryCallback done) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping, or when the queue is full, the envelope and its callback are destroyed here
    // and the callback never runs.
    if (stopping_) return;
    if (queue_.size() >= kMaxQueued) {
      log_.line("queue full; dropping an envelope");
      return;
    }
    queue_.push_back({std::move(envelope), std::move(done)});
  }
  wake_.notify_one();
}

bool Transport::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Wakes on stopping too, so a flush cannot hang across shutdown, but it returns true only if the
  // work really finished.
  return idle_.wait_for(lock, timeout, [&] { return (queue_.empty() && !busy_) || stopping_; }) &&
         queue_.empty() && !busy_;
}

void Transport::shutdown(std::chrono::milliseconds timeout) {
  // After the join the thread is no longer joinable, so later calls, including the destructor's,
  // return here.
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
    std::optional<Pending> pending;
    {
      std::unique_lock lock(mutex_);
      // stopping_ is tested before the queue, so envelopes still queued at shutdown are never
      // sent.
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      pending.emplace(std::move(queue_.front()));
      queue_.pop_front();
      // busy_ is set in the same locked step as the pop, so flush() never sees an empty queue
      // while this envelope is still uncounted.
      busy_ = true;
    }
    const auto delivery = deliver(multi, pending->envelope);
    // The callback runs on the worker thread without the lock held.
    if (pending->done) pending->done(delivery);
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
  // multi_ was cleared under the lock first, so shutdown() cannot wake a freed handle.
  curl_multi_cleanup(multi);
  idle_.notify_all();
}

Delivery Transport::deliver(void* multi_handle, Envelope& envelope) {
  auto* multi = static_cast<CURLM*>(multi_handle);
  const auto now = std::chrono::steady_clock::now();
  // drop_items reports whether any items were removed; such an envelope is then only partly sent.
  const bool partial = envelope.drop_items([&](std::string_view type) { return limits_.limited(item_category(type), now); });
  if (envelope.empty()) {
    log_.line("rate limited; dropping an envelope");
    return Delivery::not_sent;
  }
  if (partial) log_.line("rate limited; dropping part of an envelope");
  const std::string body = envelope.serialize();
  CURL* easy = curl_easy_init();
  if (easy == nullptr || multi == nullptr) {
    log_.line("cannot create an HTTP request; dropping an envelope");
    if (easy != nullptr) curl_easy_cleanup(easy);
    return Delivery::not_sent;
  }
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
  headers = curl_slist_append(headers, ("X-Sentry-Auth: " + settings_.auth_header).c_str());
  const std::string agent = std::string(kSdkName) + "/" + std::string(kSdkVersion);
  Response response;

  curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
  // An empty proxy tells libcurl to ignore its own reading of the environment.
  curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy.value_or("").c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, settings_.verify_tls ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, settings_.verify_tls ? 2L : 0L);
  // Stops libcurl from using signals for its timeouts, which would otherwise touch the whole
  // process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);

  curl_multi_add_handle(multi, easy);
  int running = 1;
  // The 100 ms poll bounds how long a set abort_ can go unnoticed between perform calls.
  while (running != 0 && !abort_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running != 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Stays at aborted when no completion message arrives, as when abort_ ended the loop early.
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
    return Delivery::not_sent;
  }
  limits_.update(status, response.rate_limits, response.retry_after, std::chrono::steady_clock::now());
  log_.line("envelope sent: HTTP " + std::to_string(status));
  // A 2xx for an envelope that lost items to rate limits still reports not_sent.
  if (status >= 200 && status < 300) return partial ? Delivery::not_sent : Delivery::accepted;
  // Only a fault of the request itself is final; the service may take it later.
  const bool final = status >= 400 && status < 500 && status != 408 && status != 429;
  return final ? Delivery::refused : Delivery::not_sent;
}

}  // namespace sentry
