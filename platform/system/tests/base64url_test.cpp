/*
 * Checks base64url_encode against OpenSSL's base64 converted to the unpadded url alphabet, for
 * every length from 0 to 70 and all 256 byte values, and checks that decoding returns the original
 * bytes. It then checks that decoding accepts only canonical text: no padding, no
 * standard-alphabet characters, no white space and no non-zero leftover bits.
 */
#include "system/base64url.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// OpenSSL's padded standard base64, turned into the unpadded url alphabet.
std::string reference_encoding(const Bytes& bytes) {
  // EVP_EncodeBlock writes four characters per started group of three bytes plus a NUL, so 4 bytes
  // need 4*2+1 = 9. Its return value excludes the NUL, which resize then drops.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

TEST(Base64url, EncodesLikeTheReferenceAndDecodesBackForEveryTailLength) {
  std::mt19937 rng(7);
  // Lengths 0 to 70 cover every remainder of length mod 3 many times, so each padding shape is
  // compared.
  for (std::size_t length = 0; length <= 70; ++length) {
    Bytes bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string text = sys::base64url_encode(bytes);
    ASSERT_EQ(text, reference_encoding(bytes)) << "length " << length;
    auto back = sys::base64url_decode(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, bytes);
  }
}

TEST(Base64url, EveryByteValueSurvivesTheRoundTrip) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = sys::base64url_encode(all);
  EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
  EXPECT_EQ(sys::base64url_decode(text).value(), all);
}

TEST(Base64url, DecodesCanonicalTexts) {
  // "-_8" is 62, 63, 60: the bits 111110 111111 111100 give 0xfb, 0xff and two zero leftover bits.
  // "_w" gives 0xff with four zero leftover bits.
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"AA", {0x00}},
      {"AAA", {0x00, 0x00}},
      {"AAAA", {0x00, 0x00, 0x00}},
      {"-_8", {0xfb, 0xff}},
      {"_w", {0xff}},
  };
  for (const auto& c : cases) {
    auto decoded = sys::base64url_decode(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
}

TEST(Base64url, RefusesEverythingButTheCanonicalForm) {
  // "_x" differs from "_w" only in the final bit, which falls among the leftover bits, so it must
  // be refused.
  const char* cases[] = {
      "AB",      // leftover bits set (4 bits)
      "AAB",     // leftover bits set (2 bits)
      "_x",      // 0xff then non-zero bits
      "A",       // dangling character
      "AAAAA",   // dangling character after a group
      "AA==",    // padding
      "AAA=",    // padding
      "=",       // padding alone
      "+w",      // standard alphabet
      "/w",      // standard alphabet
      "AA AA",   // white space inside
      " AA",     // leading white space
      "AA\n",    // trailing line break
      "AA\t",    // tab
      "A.",      // punctuation
      "\xc3\xa9" "A",  // non-ASCII
  };
  for (const char* text : cases) {
    EXPECT_FALSE(sys::base64url_decode(text).has_value()) << '"' << text << '"';
  }
  // The NUL case needs an explicit length, since a C string would end before it.
  EXPECT_FALSE(sys::base64url_decode(std::string_view("AA\0A", 4)).has_value()) << "embedded NUL";
}

}  // namespace
