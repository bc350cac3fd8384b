#pragma once
// The loopback ingestion service (ingest_server.py) run for one test.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/testing/server_process.hpp"
#include "system/testing/temp_dir.hpp"

namespace sentry::testing {

inline constexpr const char* kPublicKey = "0123456789abcdef0123456789abcdef";

struct IngestOptions {
  // Answers in order, e.g. "429,retry-after=2" or "200,rate-limits=60:error:key";
  // the last one repeats.
  std::vector<std::string> responses;
  double delay_seconds = 0;
  std::filesystem::path tls_certificate;
};

class IngestServer {
 public:
  explicit IngestServer(IngestOptions options = {});

  std::uint16_t port() const { return server_->port(); }
  std::string dsn() const;

  // Every request so far, in arrival order.
  std::vector<nlohmann::json> requests() const;
  // Waits until the requests satisfy the condition; returns them either way.
  std::vector<nlohmann::json> wait_for(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                                       std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
  // The bytes of a recorded binary item.
  std::string payload(const nlohmann::json& item) const;

 private:
  sys::testing::TempDir folder_;
  std::filesystem::path record_;
  std::unique_ptr<sys::testing::ServerProcess> server_;
  bool tls_ = false;
};

// The event and session payloads among the requests, in order.
std::vector<nlohmann::json> items_of_type(const std::vector<nlohmann::json>& requests, const std::string& type);

}  // namespace sentry::testing
