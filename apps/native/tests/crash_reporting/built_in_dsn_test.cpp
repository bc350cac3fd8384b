/*
 * Checks the DSN constant crash reporting starts with: its length, that it parses, uses https,
 * carries a 32-digit lowercase hex public key and has no path prefix.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string_view>

#include "built_in_dsn.hpp"
#include "sentry/dsn.hpp"

// The constant the program's entry passes to crash reporting.
TEST(BuiltInDsn, IsAWellFormedHttpsDsnOfNinetyFiveCharacters) {
  constexpr std::string_view kDsn = tessavondri::kBuiltInDsn;
  EXPECT_EQ(kDsn.size(), 95u);
  const auto dsn = sentry::parse_dsn(kDsn);
  ASSERT_TRUE(dsn) << dsn.error();
  EXPECT_EQ(dsn->scheme, "https");
  EXPECT_TRUE(std::regex_match(dsn->public_key, std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(dsn->path_prefix.empty());
}
