// Any text as a Sentry DSN: what is taken reads back from its own writing,
// and its address and X-Sentry-Auth header hold nothing that could end a
// header line or split the address.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sentry/dsn.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

bool sendable(std::string_view text) {
  for (const unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dsn = sentry::parse_dsn(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!dsn) return 0;
  const auto again = sentry::parse_dsn(dsn->to_string());
  if (!again || again->scheme != dsn->scheme || again->public_key != dsn->public_key || again->host != dsn->host ||
      again->port != dsn->port || again->path_prefix != dsn->path_prefix || again->project_id != dsn->project_id)
    fail("a DSN does not read back from its own writing", dsn->to_string());
  if (!sendable(dsn->envelope_url())) fail("the envelope address holds a space or a control character", dsn->envelope_url());
  const std::string header = dsn->auth_header();
  if (!sendable(dsn->public_key) || header.find_first_of("\r\n") != std::string::npos)
    fail("the public key cannot be sent in a header", header);
  return 0;
}
