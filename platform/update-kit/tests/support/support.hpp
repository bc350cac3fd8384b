#pragma once
// Real peers for the update tests: Debian's minisign with a
// key made for the test, tar.gz archives written with libarchive, and the
// loopback update server.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "system/testing/server_process.hpp"
#include "system/testing/temp_dir.hpp"

namespace update_kit::testing {

// Runs a program and returns its exit status; throws when it cannot start.
int run(const std::vector<std::string>& argv);

// A minisign key pair made in a folder of its own.
class SigningKey {
 public:
  SigningKey();
  // The public-key file's text, Base64-encoded as the settings carry it.
  std::string public_key_setting() const;
  // Signs `file`; returns the signature file's text. An empty comment keeps
  // minisign's own ("timestamp:<now>\tfile:<name>...").
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "") const;
  // The same, Base64-encoded as manifests carry it.
  std::string sign_base64(const std::filesystem::path& file, bool legacy = false,
                          const std::string& trusted_comment = "") const;

 private:
  sys::testing::TempDir dir_;
};

std::string base64(std::string_view bytes);

enum class EntryKind { File, Directory, Symlink, Hardlink, Fifo, CharDevice };

struct TarEntry {
  std::string path;
  EntryKind kind = EntryKind::File;
  std::string content;  // the data of a file, the target of a link
  unsigned mode = 0644;
  // A file that declares this size, sparse but for `content` at its start.
  std::uint64_t sparse_size = 0;
};

// Writes a gzip-compressed tar of `entries`, in order.
void write_tar_gz(const std::filesystem::path& file, const std::vector<TarEntry>& entries);

// The loopback update server (update_server.py) over a folder of its own.
class UpdateServer {
 public:
  UpdateServer();

  const std::filesystem::path& root() const { return root_.path(); }
  std::uint16_t port() const { return server_.port(); }
  std::string host() const;      // "127.0.0.1:<port>"
  std::string base_url() const;  // "http://127.0.0.1:<port>"
  // Places a file to serve at `url_path` (starting with "/").
  std::filesystem::path put(const std::string& url_path, std::string_view content) const;
  // The request targets (path and query) seen so far, oldest first.
  std::vector<std::string> requests() const;

 private:
  sys::testing::TempDir root_;
  sys::testing::ServerProcess server_;
};

}  // namespace update_kit::testing
