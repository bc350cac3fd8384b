/*
 * Tests that the plugin's settings JSON becomes a settings record and then check and download
 * addresses, and that an update server's reply becomes a manifest or an exact error message. Both
 * address functions take the result of read_settings, so it must succeed first. The query comes
 * from an optional channel: the channel is prefixed with over-the-air- and percent-encoded.
 */
#include <gtest/gtest.h>

#include "addresses.hpp"
#include "manifest.hpp"

namespace webview::plugins::ota_updater {
namespace {

// A valid baseline holding every key read_settings needs, so each test can drop or change one key
// at a time.
const Json kShipped{{"appSlug", "tessavondri"},
                    {"orgSlug", "tessavondri"},
                    {"cdnHost", "dl.example.com"},
                    {"channel", "main.windows.1.4.1"},
                    {"pubkey", "key"}};

TEST(Addresses, AreBuiltFromTheSettingsAndTheChannel) {
  auto settings = read_settings(kShipped);
  ASSERT_TRUE(settings) << settings.error();
  // The address functions take the channel as their own argument instead of reading it from the
  // settings, so the same settings can produce a query with no channel.
  EXPECT_EQ(settings->channel, "main.windows.1.4.1");
  struct Case {
    std::optional<std::string> channel;
    std::string query;
  } cases[] = {
      {"main.windows.1.4.1", "?channel=over-the-air-main.windows.1.4.1"},
      {std::nullopt, "?channel=over-the-air"},
      {"beta&x=1 2/3", "?channel=over-the-air-beta%26x%3D1%202%2F3"},
  };
  // In the third case, each of &, =, space and / is percent-encoded, so a channel cannot add query
  // parameters or path segments; both addresses get the same suffix.
  for (const auto& c : cases) {
    EXPECT_EQ(check_address(*settings, "1.4.1", c.channel),
              "https://dl.example.com/update/tessavondri/tessavondri/manifest/1.4.1" + c.query);
    EXPECT_EQ(download_address(*settings, c.channel),
              "https://dl.example.com/download/tessavondri/tessavondri/latest/ota-dist.tar.gz" + c.query);
  }
  // The third argument only switches the scheme from https to http.
  EXPECT_EQ(download_address(*settings, std::nullopt, true),
            "http://dl.example.com/download/tessavondri/tessavondri/latest/ota-dist.tar.gz?channel=over-the-air");
}

TEST(Addresses, MissingSettingsAreNamed) {
  // Each required key is removed to check that the error names it, then set to a number to check
  // that a wrong type is refused too.
  for (const char* key : {"appSlug", "orgSlug", "cdnHost"}) {
    Json settings = kShipped;
    settings.erase(key);
    auto missing = read_settings(settings);
    ASSERT_FALSE(missing) << key;
    EXPECT_EQ(missing.error(), "plugins.ota-updater has no " + std::string(key));
    settings[key] = 5;
    EXPECT_FALSE(read_settings(settings)) << key;
  }
  Json no_channel = kShipped;
  // An empty channel string is read as no channel.
  no_channel["channel"] = "";
  EXPECT_EQ(read_settings(no_channel)->channel, std::nullopt);
  EXPECT_FALSE(read_settings(Json()));
}

TEST(Manifest, ReadsVersionAndSignatureAndRefusesTheRest) {
  auto ok = read_manifest({200, R"({"version":"1.5.0-ota.2","signature":"c2ln","notes":"x"})"});
  // The result is nested: the outer expected fails on a bad reply, and the inner optional is empty
  // when there is nothing to install. Extra keys such as notes are ignored.
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ((*ok)->version.to_string(), "1.5.0-ota.2");
  EXPECT_EQ((*ok)->signature, "c2ln");
  // HTTP 204 is success with nothing offered, unlike 404, which is an error.
  auto none = read_manifest({204, ""});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  struct Case {
    long status;
    const char* body;
    const char* error;
  } cases[] = {
      {404, "", "the update server answered with HTTP status 404"},
      {200, "", "the over-the-air manifest is not a JSON object"},
      {200, "[]", "the over-the-air manifest is not a JSON object"},
      {200, R"({"signature":"s"})", "the over-the-air manifest has no version"},
      {200, R"({"version":"latest","signature":"s"})",
       "the over-the-air manifest's version is not a semantic version: latest"},
      {200, R"({"version":"1.5.0"})", "the over-the-air manifest has no signature"},
  };
  // A 404 with an empty body reports the status, not the JSON problem, so the status is checked
  // before the body.
  for (const auto& c : cases) {
    auto got = read_manifest({c.status, c.body});
    ASSERT_FALSE(got) << c.body;
    EXPECT_EQ(got.error(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace webview::plugins::ota_updater
