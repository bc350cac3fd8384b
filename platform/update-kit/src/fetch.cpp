/*
 * Runs one GET through libcurl's easy interface, limiting schemes and redirects, applying the
 * policy's timers and a byte cap, and turning curl's result codes into messages. Both public calls
 * go through perform and differ only in the Sink: fetch appends the body to a string, while
 * download writes it to a descriptor opened before the request and reports progress. Transfer is
 * the state perform shares with the write callback on_data. It counts bytes, flags an overrun so
 * that a write error can be read as the size limit, and fires started on the first chunk.
 */
#include "update_kit/fetch.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "update_kit/unique_fd.hpp"

namespace update_kit {
namespace {

// Where the body of a successful answer goes as it arrives.
struct Sink {
  // Called on the first chunk of the body with the length the server declared, or nullopt when it
  // declared none.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<bool(const char*, std::size_t)> write;  // false: could not keep it
};

// Reaches on_data through CURLOPT_WRITEDATA and lives on perform's stack for the whole of
// curl_easy_perform.
struct Transfer {
  CURL* handle = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;
  // Set only by on_data, so that a CURLE_WRITE_ERROR can be told apart from a sink that refused
  // its bytes.
  bool too_large = false;
  Sink sink;
};

// curl stops with CURLE_WRITE_ERROR whenever this returns anything but size*count, so 0 is used
// both for an overrun and for a failed sink write.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The chunk is checked before it is counted, so a body of exactly max_bytes passes: with a cap
  // of 100, chunks of 60 and 40 are kept, and one more byte fails.
  if (t->received + n > t->max_bytes) {
    t->too_large = true;
    return 0;
  }
  // Checked before received grows, so started fires only for the first chunk; curl's -1 for an
  // undeclared length becomes nullopt.
  if (t->received == 0 && t->sink.started) {
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->sink.started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
  t->received += n;
  return t->sink.write(data, n) ? n : 0;
}

bool scheme_allowed(std::string_view url, const FetchPolicy& policy) {
  auto starts_with = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts_with("https://") || (policy.allow_http && starts_with("http://"));
}

std::string limit_text(std::uint64_t max_bytes) {
  return "the download is larger than the limit of " + std::to_string(max_bytes) + " bytes";
}

std::string deadline_text(std::chrono::milliseconds deadline) {
  // Whole seconds are shown as seconds and anything else in milliseconds: 30 minutes gives "1800
  // seconds" and 1500 ms gives "1500 milliseconds".
  if (deadline.count() % 1000 != 0) return std::to_string(deadline.count()) + " milliseconds";
  return std::to_string(deadline.count() / 1000) + " seconds";
}

std::expected<long, std::string> perform(std::string_view url, const FetchPolicy& policy, std::uint64_t max_bytes,
                                         Sink sink) {
  // curl_global_init must run before the first easy handle; call_once runs it a single time even
  // when callers race.
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Checked before any handle exists, so a refused address never opens a connection.
  if (!scheme_allowed(url, policy)) return std::unexpected("updates are only fetched over https: " + std::string(url));

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("the update request could not be prepared"));
  // The same list governs redirects, so an https address cannot be redirected to plain http unless
  // allow_http is set.
  const char* protocols = policy.allow_http ? "http,https" : "https";
  CURL* c = curl.get();
  Transfer transfer{c, max_bytes, 0, false, std::move(sink)};
  const std::string target(url);
  curl_easy_setopt(c, CURLOPT_URL, target.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // With this option a status of 400 or more ends the transfer as CURLE_HTTP_RETURNED_ERROR.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(policy.connect_timeout.count()));
  // Fewer than 1 byte per second sustained over stall_timeout seconds ends the transfer as a
  // timeout; this is the stall guard.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(policy.stall_timeout.count()));
  // Clamped to at least 1 ms because curl reads 0 as no limit, so a zero or negative deadline
  // fails at once instead of never.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, policy.deadline.count())));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  // The elapsed time decides below whether a timeout was the deadline or one of the other timers.
  const auto started = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(c);
  const auto spent = std::chrono::steady_clock::now() - started;
  long status = 0;
  // Read on every path; it stays 0 when no answer arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  switch (rc) {
    case CURLE_OK: return status;
    case CURLE_HTTP_RETURNED_ERROR:
      return std::unexpected("the update server answered with HTTP status " + std::to_string(status));
    case CURLE_FILESIZE_EXCEEDED: return std::unexpected(limit_text(max_bytes));
    case CURLE_WRITE_ERROR:
      // Without the flag, the sink itself refused the bytes.
      if (transfer.too_large) return std::unexpected(limit_text(max_bytes));
      return std::unexpected(std::string("the download could not be written to disk"));
    case CURLE_OPERATION_TIMEDOUT: {
      // The same code ends the connect timeout, the stall guard and the
      // deadline; curl's timers may fire a little before our clock agrees.
      if (spent + std::chrono::milliseconds(100) >= policy.deadline)
        return std::unexpected("the update server did not finish within " + deadline_text(policy.deadline));
      // With the default policy, a stall that ends after 45 seconds against a 30-minute deadline
      // is reported here.
      return std::unexpected(std::string("the update server stopped responding"));
    }
    case CURLE_PARTIAL_FILE: return std::unexpected(std::string("the download ended before it was complete"));
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // After a redirection curl's effective address is the hop it refused.
      const char* refused = nullptr;
      curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &refused);
      return std::unexpected("updates are only fetched over https: " +
                             (refused && *refused ? std::string(refused) : std::string(url)));
    }
    default:
      return std::unexpected("the update server could not be reached: " + std::string(curl_easy_strerror(rc)));
  }
}

}  // namespace

// The sink never refuses, so a write error here can only be the size cap; no started callback is
// given.
std::expected<Answer, std::string> fetch(std::string_view url, const FetchPolicy& policy, std::uint64_t max_bytes) {
  Answer answer;
  auto status = perform(url, policy, max_bytes, {{}, [&](const char* data, std::size_t n) {
                          answer.body.append(data, n);
                          return true;
                        }});
  if (!status) return std::unexpected(status.error());
  answer.status = *status;
  return answer;
}

// The file is opened before the request, so an unwritable path fails without any network traffic;
// O_NOFOLLOW refuses a link as the final name, O_TRUNC empties an existing file, and 0600 applies
// when the file is created.
std::expected<void, std::string> download(std::string_view url, const FetchPolicy& policy, std::uint64_t max_bytes,
                                          const std::filesystem::path& file, const DownloadObserver& observer) {
  UniqueFd out(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return std::unexpected("the download could not be written to disk: " + file.string() + ": " + std::strerror(errno));
  // Keeps the errno of the failed write, since curl reports only that writing failed; a write that
  // returns 0 is recorded as ENOSPC.
  int write_errno = 0;
  auto status = perform(url, policy, max_bytes,
                        {observer.started, [&](const char* data, std::size_t n) {
                           // Loops over short writes and retries after EINTR; progress is told
                           // each partial write, so its sum is the number of bytes written.
                           while (n > 0) {
                             const ssize_t written = ::write(out.get(), data, n);
                             if (written < 0 && errno == EINTR) continue;
                             if (written <= 0) {
                               write_errno = written < 0 ? errno : ENOSPC;
                               return false;
                             }
                             if (observer.progress) observer.progress(static_cast<std::size_t>(written));
                             data += written;
                             n -= static_cast<std::size_t>(written);
                           }
                           return true;
                         }});
  // Checked first so that a disk error carries the path and the system's reason instead of curl's
  // generic text.
  if (!status && write_errno != 0)
    return std::unexpected("the download could not be written to disk: " + file.string() + ": " + std::strerror(write_errno));
  if (!status) return std::unexpected(status.error());
  return {};
}

}  // namespace update_kit
