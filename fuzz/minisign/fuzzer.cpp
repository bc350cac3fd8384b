// minisign public keys and signatures, as files and in their Base64 form
// (first byte: 0 key, 1 key in Base64, 2 signature, 3 signature in Base64).
// Whatever is read, only the genuine key verifies the genuine signatures of
// the message, and no other signature passes for them: a byte changed in the
// signature, its algorithm or its trusted comment is refused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "minisign/minisign.hpp"

namespace {

// Made by minisign 0.11 (the secret key was thrown away).
constexpr std::string_view kKey =
    "untrusted comment: minisign public key 43DD49D10D58A06F\n"
    "RWRvoFgN0UndQ4rcJ4rzReJZiCHLJR+PkBA+lXXt/6rOLLDj4F+cPIBp\n";
constexpr std::string_view kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RURvoFgN0UndQzOL4j9LqcZJeC3uFTvAtTeX+MDn2cauusnJbMSb02/ZgYoPERRzfUxJmjLvdQZToDgdx2IUBJohuTmNcIdAtAI=\n"
    "trusted comment: timestamp:1765000000\tfile:msg\thashed\n"
    "OMn8nJMtxvJicE58ZVw49aoTiZSRtXFkVSZ+IzQgkzbWcUHYkQmv32HV1NZZqsEGZt8NL+bnwhxnwGN3nT0rCA==\n";
constexpr std::string_view kLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWRvoFgN0UndQ8Ieq3gP2FXlWMioLRa8i+6HsdB19SWYm+cOrCvTIbf368HR8+uJabhM/uMpQjhHptzdOwtoVOuNlXE00RIztws=\n"
    "trusted comment: timestamp:1765000000\tfile:msg\n"
    "bDxOOx2ookXxubm2SrLNoSEIt3Dv7zBebm4CejZqpPV02Y4hthd7jBUT9gmZ6hlHru/X97FyuHOta56+z72FAg==\n";
constexpr std::string_view kMessage = "the update the fuzzer checks\n";

[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

template <class T>
T genuine(std::string_view text) {
  auto value = T::parse(text);
  if (!value) fail("a genuine file does not parse");
  return *value;
}

bool same(const minisign::Signature& a, const minisign::Signature& b) {
  return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

bool verifies(const minisign::PublicKey& key, const minisign::Signature& signature) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kMessage.data());
  return verify(key, signature, std::span(bytes, kMessage.size())).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const minisign::PublicKey key = genuine<minisign::PublicKey>(kKey);
  static const std::vector<minisign::Signature> signatures{genuine<minisign::Signature>(kPrehashed),
                                                           genuine<minisign::Signature>(kLegacy)};
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1: {
      const auto read = data[0] % 4 == 0 ? minisign::PublicKey::parse(text) : minisign::PublicKey::from_base64(text);
      if (!read) return 0;
      for (const auto& signature : signatures) {
        if (verifies(*read, signature) && (read->key != key.key || read->key_id != key.key_id))
          fail("another key verified a genuine signature");
      }
      return 0;
    }
    default: {
      const auto read = data[0] % 4 == 2 ? minisign::Signature::parse(text) : minisign::Signature::from_base64(text);
      if (!read || !verifies(key, *read)) return 0;
      if (std::none_of(signatures.begin(), signatures.end(), [&](const auto& s) { return same(s, *read); }))
        fail("a signature that was never made verified");
      return 0;
    }
  }
}
