/*
 * Turns the sorted source files into the packed asset table. pack_table asks plan_table for a hash
 * key and displacements, and collects one SHA-256 digest per ".js" file in input order. It then
 * compresses every file with brotli across all cores and stores each result in the slot the plan
 * gives its key. One encoder failure makes the whole table fail.
 */
#include "packed_table.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tessavondri::asset_build {
namespace {

constexpr int kWindowBits = 22;
// Quality 11 is slow on large files; above this size 9 keeps the build quick
// at a small cost in size.
constexpr std::size_t kBestQualityLimit = 1 << 20;

// Runs `work(i)` for every i below `count` on all cores.
template <class Work>
void for_each_index_parallel(std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // hardware_concurrency may report 0, hence the floor of one. The calling thread also works, so
  // the workers number the core count, and the jthreads join when the vector is destroyed before
  // the function returns.
  std::vector<std::jthread> threads(std::max(1u, std::thread::hardware_concurrency()) - 1);
  for (auto& thread : threads) thread = std::jthread(worker);
  worker();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_pack(std::span<const std::uint8_t> content) {
  const int quality = content.size() > kBestQualityLimit ? 9 : BROTLI_MAX_QUALITY;
  // The buffer is sized for the encoder's worst case; `size` goes in as the room available and
  // comes back as the bytes written.
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t size = stream.size();
  if (!BrotliEncoderCompress(quality, kWindowBits, BROTLI_MODE_GENERIC, content.size(), content.data(), &size,
                             stream.data())) {
    return std::nullopt;
  }
  stream.resize(size);
  return stream;
}

std::string script_digest(std::span<const std::uint8_t> content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(content.data(), content.size(), digest);
  unsigned char base64[((SHA256_DIGEST_LENGTH + 2) / 3) * 4 + 1];
  const int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length)) + "'";
}

std::expected<PackedTable, std::string> pack_table(std::vector<SourceFile> files) {
  std::vector<std::string_view> keys;
  keys.reserve(files.size());
  for (const auto& file : files) keys.push_back(file.key);
  auto plan = plan_table(keys);
  if (!plan) return std::unexpected(plan.error());

  PackedTable table{plan->hash_key, std::move(plan->displacements), std::vector<PackedEntry>(files.size()), {}};
  for (const auto& file : files) {
    if (file.key.ends_with(".js")) table.script_digests.push_back(script_digest(file.content));
  }
  std::atomic<bool> failed{false};
  for_each_index_parallel(files.size(), [&](std::size_t slot) {
    // Each worker owns one slot and the file planned for it, so the parallel moves never touch the
    // same element.
    SourceFile& file = files[plan->slot_to_key[slot]];
    auto stream = brotli_pack(file.content);
    if (!stream) failed = true;
    table.slots[slot] = {std::move(file.key), stream ? std::move(*stream) : std::vector<std::uint8_t>{}};
  });
  if (failed) return std::unexpected("brotli could not compress a file");
  return table;
}

}  // namespace tessavondri::asset_build
