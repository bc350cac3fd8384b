/*
 * Helpers that drive real outside tools for the tests. run() starts a program with posix_spawnp
 * and waits for it. SigningKey makes a minisign key pair in its own temporary folder and signs
 * files with the minisign command. base64 encodes with OpenSSL, and write_tar_gz builds archives
 * with libarchive. UpdateServer starts the server script over a temporary root, serves files
 * placed there by put() and reads back the request log.
 */
#include "support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <sstream>
#include <stdexcept>

// posix_spawnp needs this to pass the test's own environment on to the child.
extern char** environ;

namespace update_kit::testing {

using sys::testing::read_file;
using sys::testing::write_file;

namespace {

// stdin and stdout are opened on /dev/null, so the tools never read the terminal; stderr is
// inherited.
pid_t spawn(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // posix_spawnp takes a null-terminated array of char*; the strings stay alive in argv for the
  // whole call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Throws only when the program cannot start; a non-zero exit is returned by run() instead.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

int run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1, which no exit status can be.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string base64(std::string_view bytes) {
  // Four characters for every three bytes, rounded up: 5 bytes need 8 characters. The resize keeps
  // only the n characters EVP_EncodeBlock reports, so empty input gives an empty string.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

SigningKey::SigningKey() {
  const auto dir = dir_.path().string();
  // -W leaves the secret key without a password, so later signing runs need no input.
  if (run({"minisign", "-G", "-W", "-p", dir + "/key.pub", "-s", dir + "/key.sec"}) != 0)
    throw std::runtime_error("minisign -G failed");
}

std::string SigningKey::public_key_setting() const { return base64(read_file(dir_.path() / "key.pub")); }

// Every signature overwrites last.minisig, so its text is read back at once; -l asks for the
// legacy format and -t replaces the trusted comment.
std::string SigningKey::sign(const std::filesystem::path& file, bool legacy, const std::string& trusted_comment) const {
  const auto sig = dir_.path() / "last.minisig";
  std::vector<std::string> argv{"minisign", "-S", "-s", (dir_.path() / "key.sec").string(), "-m", file.string(),
                                "-x", sig.string()};
  if (legacy) argv.push_back("-l");
  if (!trusted_comment.empty()) argv.insert(argv.end(), {"-t", trusted_comment});
  if (run(argv) != 0) throw std::runtime_error("minisign -S failed");
  return read_file(sig);
}

std::string SigningKey::sign_base64(const std::filesystem::path& file, bool legacy,
                                    const std::string& trusted_comment) const {
  return base64(sign(file, legacy, trusted_comment));
}

void write_tar_gz(const std::filesystem::path& file, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed mtime keeps archives of the same entries alike.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case EntryKind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // A sparse entry declares sparse_size but maps only its first content.size() bytes as
        // data; for example, 3 bytes under a declared 64 MiB leave the rest as a hole.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.sparse_size ? e.sparse_size : e.content.size()));
        if (e.sparse_size) archive_entry_sparse_add_entry(entry, 0, static_cast<la_int64_t>(e.content.size()));
        break;
      case EntryKind::Directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case EntryKind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case EntryKind::Hardlink:
        // A hard link is written as a regular-file entry whose content names the target path.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case EntryKind::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
      case EntryKind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
    }
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    // Only files carry data; folders, links and special entries are written as a header alone.
    if (e.kind == EntryKind::File && !e.content.empty())
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// root_ is declared before server_, so the folder exists when the script starts and receives it as
// its only argument.
UpdateServer::UpdateServer() : server_(TV_UPDATE_SERVER_SCRIPT, {root_.path().string()}) {}

std::string UpdateServer::host() const { return "127.0.0.1:" + std::to_string(port()); }
std::string UpdateServer::base_url() const { return "http://" + host(); }

std::filesystem::path UpdateServer::put(const std::string& url_path, std::string_view content) const {
  // The leading "/" is dropped so the path joins under the root instead of replacing it:
  // "/manifest" becomes <root>/manifest.
  auto file = root() / url_path.substr(1);
  write_file(file, content);
  return file;
}

std::vector<std::string> UpdateServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(root() / "requests.log"));
  // One request target per line, in the order the server wrote them.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace update_kit::testing
