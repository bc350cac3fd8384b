/*
 * Signs files with a real key and checks that verify and verify_file accept them and refuse
 * changed messages, an edited trusted comment, another key and a missing file. The fixture shares
 * one SigningKey across the suite and gives each test its own temporary directory, where message()
 * writes message.bin.
 */
#include <gtest/gtest.h>

#include "minisign/minisign.hpp"
#include "support.hpp"

namespace {

using update_kit::testing::SigningKey;
using sys::testing::TempDir;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One key made by minisign for the whole suite; each test signs its own file.
class MinisignVerify : public ::testing::Test {
 protected:
  // One key for all tests, freed in TearDownTestSuite; public_key() parses its setting form again
  // on each call.
  static void SetUpTestSuite() { key_ = new SigningKey(); }
  static void TearDownTestSuite() { delete key_; }

  minisign::PublicKey public_key() const { return *minisign::PublicKey::from_base64(key_->public_key_setting()); }
  std::filesystem::path message(std::string_view content) const {
    auto file = dir_.path() / "message.bin";
    sys::testing::write_file(file, content);
    return file;
  }

  static SigningKey* key_;
  TempDir dir_;
};

SigningKey* MinisignVerify::key_ = nullptr;

TEST_F(MinisignVerify, LegacyAndPrehashedSignaturesVerifyFromMemoryAndFromFile) {
  // More than the 64 KiB read buffer, so the prehashed file path hashes it over several reads.
  const std::string content(200000, 'x');
  const auto file = message(content);
  for (bool legacy : {true, false}) {
    auto sig = minisign::Signature::parse(key_->sign(file, legacy, "for the test"));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->algorithm, legacy ? minisign::Algorithm::Legacy : minisign::Algorithm::Prehashed);
    EXPECT_EQ(sig->trusted_comment, "for the test");
    EXPECT_TRUE(minisign::verify(public_key(), *sig, bytes(content))) << legacy;
    EXPECT_TRUE(minisign::verify_file(public_key(), *sig, file)) << legacy;
  }
}

TEST_F(MinisignVerify, AChangedMessageFails) {
  const auto file = message("the real package");
  for (bool legacy : {true, false}) {
    auto sig = minisign::Signature::parse(key_->sign(file, legacy));
    ASSERT_TRUE(sig);
    // Only the last byte differs and the key id matches, so the refusal comes from the signature
    // check itself.
    auto changed = minisign::verify(public_key(), *sig, bytes("the real packagf"));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "the signature does not match the downloaded file");
    EXPECT_FALSE(minisign::verify(public_key(), *sig, bytes("the real packag")));
    sys::testing::write_file(file, "the real package\n");
    EXPECT_FALSE(minisign::verify_file(public_key(), *sig, file));
    // Restores the content so the next pass signs the original bytes.
    sys::testing::write_file(file, "the real package");
  }
}

TEST_F(MinisignVerify, AnEditedTrustedCommentFails) {
  const auto file = message("payload");
  std::string text = key_->sign(file, false, "version 1");
  // The file signature still matches after this edit, so only the global signature over the
  // comment can refuse it.
  text.replace(text.find("version 1"), 9, "version 2");
  auto sig = minisign::Signature::parse(text);
  ASSERT_TRUE(sig);
  auto result = minisign::verify_file(public_key(), *sig, file);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the signature's trusted comment does not match its signature");
}

TEST_F(MinisignVerify, AnotherKeyIsRefusedByKeyIdAndAForgedKeyIdByTheSignature) {
  const auto file = message("payload");
  SigningKey other;
  auto foreign = minisign::Signature::parse(other.sign(file));
  ASSERT_TRUE(foreign);
  // The ids differ, so this fails before any signature is checked.
  auto by_id = minisign::verify_file(public_key(), *foreign, file);
  ASSERT_FALSE(by_id);
  EXPECT_EQ(by_id.error(), "the signature was made with another key");

  // The other key's signature relabelled with our key id still fails.
  foreign->key_id = public_key().key_id;
  auto forged = minisign::verify_file(public_key(), *foreign, file);
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error(), "the signature does not match the downloaded file");
}

TEST_F(MinisignVerify, AMissingFileIsAnError) {
  auto sig = minisign::Signature::parse(key_->sign(message("x")));
  ASSERT_TRUE(sig);
  EXPECT_FALSE(minisign::verify_file(public_key(), *sig, dir_.path() / "absent"));
}

}  // namespace
