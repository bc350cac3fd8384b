/*
 * Tests the parsing of minisign public keys, signature files and trusted comments from hand-built
 * base64 text. Helpers assemble well-formed key and signature lines from known bytes, so a test
 * can check the decoded id and key, then vary one part to show the parser refuses it. Table cases
 * carry a name that is printed when one fails.
 */
#include <gtest/gtest.h>

#include "minisign/minisign.hpp"
#include "support.hpp"

namespace {

using update_kit::testing::base64;

// A well-formed key line: "Ed", key id 01..08, 32 key bytes of 0x11.
std::string key_line() {
  // 2 + 8 + 32 = 42 raw bytes, which base64 writes as 56 characters.
  std::string raw = "Ed";
  for (char i = 1; i <= 8; ++i) raw.push_back(i);
  raw.append(32, '\x11');
  return base64(raw);
}

// The two-byte tag, id bytes 01 to 08 and 64 signature bytes of 0x22: 74 bytes before base64.
std::string sig_line(std::string_view algorithm) {
  std::string raw(algorithm);
  for (char i = 1; i <= 8; ++i) raw.push_back(i);
  raw.append(64, '\x22');
  return base64(raw);
}

const std::string kGlobal = base64(std::string(64, '\x33'));

TEST(PublicKeyParse, ReadsKeyIdAndKeyFromTheSettingForm) {
  // The whole key file is base64-encoded again, as from_base64 reads it; the id 01 to 08 is taken
  // from the key line, while the comment's hex lists those bytes in reverse.
  auto key = minisign::PublicKey::from_base64(base64("untrusted comment: minisign public key 0807060504030201\n" +
                                                     key_line() + "\n"));
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->key_id, (minisign::KeyId{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(key->key[0], 0x11);
  EXPECT_EQ(key->key[31], 0x11);
}

TEST(PublicKeyParse, RefusesWhatIsNotAKeyFile) {
  // The short case keeps 52 of the 56 characters, 39 of the 42 bytes; the wrong-algorithm case has
  // the right length but the tag ED, which a key does not use.
  const std::string line = key_line();
  struct Case {
    const char* name;
    std::string setting;
  } cases[] = {
      {"not base64", "not base64!"},
      {"no comment line", base64(line + "\n")},
      {"key line missing", base64("untrusted comment: k\n")},
      {"key line short", base64("untrusted comment: k\n" + line.substr(0, 52) + "\n")},
      {"wrong algorithm", base64("untrusted comment: k\n" + base64("ED" + std::string(40, 'k')) + "\n")},
      {"blank inside the key line", base64("untrusted comment: k\n " + line + "\n")},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    auto key = minisign::PublicKey::from_base64(c.setting);
    EXPECT_FALSE(key) << c.name;
  }
}

TEST(SignatureParse, ReadsBothAlgorithmsAndTheTrustedComment) {
  for (auto [tag, algorithm] : {std::pair{"Ed", minisign::Algorithm::Legacy},
                                std::pair{"ED", minisign::Algorithm::Prehashed}}) {
    // CRLF endings are accepted, and the trusted comment keeps its tab and inner space but loses
    // its prefix and line end.
    auto sig = minisign::Signature::parse("untrusted comment: x\r\n" + sig_line(tag) +
                                          "\r\ntrusted comment: timestamp:1\tfile:a b\r\n" + kGlobal + "\r\n");
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->algorithm, algorithm);
    EXPECT_EQ(sig->key_id, (minisign::KeyId{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(sig->trusted_comment, "timestamp:1\tfile:a b");
  }
}

// Each case breaks one line: a tag other than Ed or ED, a signature line of tag and id only, a
// missing or unprefixed trusted comment, a missing or 3-byte global signature, or no untrusted
// comment first.
TEST(SignatureParse, RefusesDamagedFiles) {
  const std::string good = sig_line("ED");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"unknown algorithm", "untrusted comment: x\n" + sig_line("Ex") + "\ntrusted comment: c\n" + kGlobal + "\n"},
      {"short signature", "untrusted comment: x\n" + base64("ED12345678") + "\ntrusted comment: c\n" + kGlobal},
      {"no trusted comment", "untrusted comment: x\n" + good + "\n" + kGlobal + "\n"},
      {"comment without its prefix", "untrusted comment: x\n" + good + "\ntrusted: c\n" + kGlobal + "\n"},
      {"no global signature", "untrusted comment: x\n" + good + "\ntrusted comment: c\n"},
      {"short global signature", "untrusted comment: x\n" + good + "\ntrusted comment: c\n" + base64("abc") + "\n"},
      {"no untrusted comment", good + "\ntrusted comment: c\n" + kGlobal + "\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(minisign::Signature::parse(c.text)) << c.name;
}

// The expected claims show fields split at tabs, other names such as file or hashed ignored, and a
// comment naming neither claim giving none without an error.
TEST(TrustedComment, ReadsWhatMinisignAndSignersWrite) {
  struct Case {
    const char* comment;
    std::optional<std::int64_t> timestamp;
    std::optional<std::string> version;
  } cases[] = {
      {"timestamp:1797419303\tfile:ota-dist.tar.gz\thashed", 1797419303, std::nullopt},
      {"timestamp:1797419303\tfile:package.tar.gz", 1797419303, std::nullopt},
      {"timestamp:1797419303\tfile:ota-dist.tar.gz\tversion:1.7.0", 1797419303, "1.7.0"},
      {"version:2.0.0-beta.1", std::nullopt, "2.0.0-beta.1"},
      {"a release build", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"file:timestamp:12 version:1.0.0", std::nullopt, std::nullopt},  // names only lead a field
  };
  for (const auto& c : cases) {
    auto claims = minisign::read_trusted_comment(c.comment);
    ASSERT_TRUE(claims) << c.comment << ": " << claims.error();
    EXPECT_EQ(claims->timestamp, c.timestamp) << c.comment;
    EXPECT_EQ(claims->version, c.version) << c.comment;
  }
}

// A timestamp must be non-negative digits that fit in int64, whose largest value has 19 digits
// against these 20; a repeated name is refused rather than letting one value win.
TEST(TrustedComment, RefusesClaimsItCannotReadOrThatContradict) {
  struct Case {
    const char* comment;
    const char* error;
  } cases[] = {
      {"timestamp:soon", "the signature's trusted comment has an unreadable timestamp: soon"},
      {"timestamp:-5", "the signature's trusted comment has an unreadable timestamp: -5"},
      {"timestamp:", "the signature's trusted comment has an unreadable timestamp: "},
      {"timestamp:99999999999999999999", "the signature's trusted comment has an unreadable timestamp: 99999999999999999999"},
      {"timestamp:1\ttimestamp:2", "the signature's trusted comment names two timestamps"},
      {"version:1.0.0\tversion:9.0.0", "the signature's trusted comment names two versions"},
      {"version:", "the signature's trusted comment names an empty version"},
  };
  for (const auto& c : cases) {
    auto claims = minisign::read_trusted_comment(c.comment);
    ASSERT_FALSE(claims) << c.comment;
    EXPECT_EQ(claims.error(), c.error) << c.comment;
  }
}

}  // namespace
