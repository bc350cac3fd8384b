/*
 * Runs the ingestion script as a child process for one test and reads back what it stored. The
 * script writes into a record folder inside a temporary folder. requests loads the recorded JSON
 * files, wait_for polls them until a condition holds, and payload reads the file an item names.
 */
#include "ingest_server.hpp"

#include <algorithm>
#include <thread>

namespace sentry::testing {

// folder_ is declared before record_, so it already exists when record_ is built from its path.
IngestServer::IngestServer(IngestOptions options) : record_(folder_.path() / "record") {
  std::filesystem::create_directories(record_);
  std::vector<std::string> arguments{"--record", record_.string()};
  for (const auto& response : options.responses) {
    arguments.push_back("--respond");
    arguments.push_back(response);
  }
  if (options.delay_seconds > 0) {
    arguments.push_back("--delay");
    arguments.push_back(std::to_string(options.delay_seconds));
  }
  if (!options.tls_certificate.empty()) {
    arguments.push_back("--tls-cert");
    arguments.push_back(options.tls_certificate.string());
    // A certificate switches dsn to the https scheme.
    tls_ = true;
  }
  server_ = std::make_unique<sys::testing::ServerProcess>(TV_INGEST_SERVER_SCRIPT, arguments);
}

std::string IngestServer::dsn() const {
  return std::string(tls_ ? "https" : "http") + "://" + kPublicKey + "@127.0.0.1:" + std::to_string(port()) + "/42";
}

std::vector<nlohmann::json> IngestServer::requests() const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(record_)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Files are ordered by path name, so the result follows the names the recorder gives them.
  std::ranges::sort(files);
  std::vector<nlohmann::json> out;
  for (const auto& file : files) out.push_back(nlohmann::json::parse(sys::testing::read_file(file)));
  return out;
}

std::vector<nlohmann::json> IngestServer::wait_for(
    const std::function<bool(const std::vector<nlohmann::json>&)>& done, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto all = requests();
    // The condition is checked once more after the deadline passes, and the caller gets the
    // requests even when it never held.
    if (done(all) || std::chrono::steady_clock::now() >= deadline) return all;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string IngestServer::payload(const nlohmann::json& item) const {
  return sys::testing::read_file(record_ / item.at("file").get<std::string>());
}

std::vector<nlohmann::json> items_of_type(const std::vector<nlohmann::json>& requests, const std::string& type) {
  std::vector<nlohmann::json> out;
  for (const auto& request : requests) {
    for (const auto& item : request["items"]) {
      // Only items carrying a json field are kept; the others are skipped.
      if (item["header"].value("type", "") == type && item.contains("json")) out.push_back(item["json"]);
    }
  }
  return out;
}

}  // namespace sentry::testing
