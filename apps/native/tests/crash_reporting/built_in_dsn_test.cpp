#include <gtest/gtest.h>

#include <regex>
#include <string_view>

#include "sentry/dsn.hpp"

TEST(BuiltInDsn, IsAWellFormedHttpsDsnOfNinetyFiveCharacters) {
  constexpr std::string_view kDsn = TV_SENTRY_DSN;
  EXPECT_EQ(kDsn.size(), 95u);
  const auto dsn = sentry::parse_dsn(kDsn);
  ASSERT_TRUE(dsn) << dsn.error();
  EXPECT_EQ(dsn->scheme, "https");
  EXPECT_TRUE(std::regex_match(dsn->public_key, std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(dsn->path_prefix.empty());
}
