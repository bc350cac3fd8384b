#pragma once
// GET requests to the update servers, with a size limit, a stall timeout and
// an overall deadline.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace update_kit {

struct FetchPolicy {
  // Loopback tests only: shipped settings always name https addresses.
  bool allow_http = false;
  std::chrono::seconds connect_timeout{30};
  // A transfer that delivers no byte for this long is given up.
  std::chrono::seconds stall_timeout{30};
  // The whole transfer, answer included, ends by then: a server that drips
  // bytes just fast enough to pass the stall guard cannot hold it for ever.
  std::chrono::milliseconds deadline = std::chrono::minutes(30);
};

struct Answer {
  long status = 0;
  std::string body;
};

// Reads the answer into memory; more than `max_bytes` is an error.
std::expected<Answer, std::string> fetch(std::string_view url, const FetchPolicy& policy, std::uint64_t max_bytes);

struct DownloadObserver {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk)> progress;
};

// Streams a successful answer into `file` (created or truncated, readable by
// its owner alone); more than `max_bytes` is an error.
std::expected<void, std::string> download(std::string_view url, const FetchPolicy& policy, std::uint64_t max_bytes,
                                          const std::filesystem::path& file, const DownloadObserver& observer = {});

}  // namespace update_kit
