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

  // Queues one serialized envelope; drops it when the queue is full.
  void send(std::string envelope);
  // True when everything queued so far has been handled within the limit.
  bool flush(std::chrono::milliseconds timeout);
  // Flushes within the limit, then stops, abandoning what is left.
  void shutdown(std::chrono::milliseconds timeout);

 private:
  void run();
  void deliver(void* multi, const std::string& envelope);

  TransportSettings settings_;
  DebugLog log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic<bool> abort_{false};
  void* multi_ = nullptr;  // the worker's curl multi handle, under mutex_ for wake-ups
  std::chrono::steady_clock::time_point disabled_until_{};
  std::thread worker_;
};

}  // namespace sentry
