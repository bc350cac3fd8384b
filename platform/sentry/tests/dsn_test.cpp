#include "sentry/dsn.hpp"

#include <gtest/gtest.h>

namespace {

struct GoodDsn {
  const char* text;
  const char* envelope_url;
  const char* key;
};

TEST(Dsn, WellFormedDsnsGiveTheirEnvelopeAddress) {
  const GoodDsn cases[] = {
      {"https://abc@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/envelope/", "abc"},
      {"http://abc@127.0.0.1:9000/7", "http://127.0.0.1:9000/api/7/envelope/", "abc"},
      {"https://abc:secret@host/sub/path/9", "https://host/sub/path/api/9/envelope/", "abc"},
      {"HTTPS://abc@host/1", "https://host/api/1/envelope/", "abc"},
      {"http://abc@[::1]:8080/3", "http://[::1]:8080/api/3/envelope/", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto dsn = sentry::parse_dsn(c.text);
    ASSERT_TRUE(dsn) << dsn.error();
    EXPECT_EQ(dsn->envelope_url(), c.envelope_url);
    EXPECT_EQ(dsn->public_key, c.key);
  }
}

TEST(Dsn, TheSecretIsNeitherSentNorWrittenBack) {
  const auto dsn = sentry::parse_dsn("https://abc:secret@host/5");
  ASSERT_TRUE(dsn);
  EXPECT_EQ(dsn->to_string(), "https://abc@host/5");
  EXPECT_EQ(dsn->auth_header().find("secret"), std::string::npos);
  EXPECT_EQ(dsn->auth_header(), "Sentry sentry_version=7, sentry_client=tessavondri.sentry/1.0.0, sentry_key=abc");
}

TEST(Dsn, OddDsnsDoNotParse) {
  const char* cases[] = {
      "",
      "not a dsn",
      "ftp://abc@host/1",
      "https://host/1",            // no key
      "https://@host/1",           // empty key
      "https://abc@/1",            // no host
      "https://abc@host",          // no project
      "https://abc@host/",         // empty project
      "https://abc@host/project",  // project not numeric
      "https://abc@host:0/1",
      "https://abc@host:70000/1",
      "https://abc@host:12x/1",
      "https://abc@host:/1",
      "https://abc@host/1?x=1",
      "https://abc@host/1#frag",
      "https://a@b@host/1",
      "https://abc@[::1/1",
      "https://abc@host//1",
      "https://abc@ho st/1",
      // Bytes that would end the X-Sentry-Auth header or split the address.
      "https://abc\r\nX-Injected: 1@host/1",
      "https://a\tb@host/1",
      "https://abc@ho\x7Fst/1",
      "https://abc@host\n/1",
      "https://abc@host/sub path/1",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(sentry::parse_dsn(text)) << text;
  }
  EXPECT_FALSE(sentry::parse_dsn(std::string_view("https://ab\0c@host/1", 19)));
}

}  // namespace
