#pragma once
// Sends envelopes from a thread of its own, one at a time, over libcurl.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "debug_log.hpp"
#include "rate_limits.hpp"
#include "sentry/envelope.hpp"

namespace sentry {

struct TransportSettings {
  std::string url;
  std::string auth_header;
  std::optional<std::string> proxy;
  bool verify_tls = true;
};

class Transport {
 public:
  Transport(TransportSettings settings, DebugLog log);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Queues one envelope; drops it when the queue is full. The callback hears
  // what became of it, from the transport's thread.
  void send(Envelope envelope, DeliveryCallback done = {});
  // True when everything queued so far has been handled within the limit.
  bool flush(std::chrono::milliseconds timeout);
  // Flushes within the limit, then stops, abandoning what is left.
  void shutdown(std::chrono::milliseconds timeout);

 private:
  void run();
  struct Pending {
    Envelope envelope;
    DeliveryCallback done;
  };
  Delivery deliver(void* multi, Envelope& envelope);

  TransportSettings settings_;
  DebugLog log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Pending> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic<bool> abort_{false};
  void* multi_ = nullptr;  // the worker's curl multi handle, under mutex_ for wake-ups
  RateLimits limits_;  // the worker's own
  std::thread worker_;
};

}  // namespace sentry
