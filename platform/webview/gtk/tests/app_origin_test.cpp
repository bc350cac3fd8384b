#include "app_origin.hpp"

#include <gtest/gtest.h>

#include "ipc_message.hpp"

namespace webview::gtk {
namespace {

TEST(AppOrigin, WindowUrlsBecomePageAddresses) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "app://localhost/index.html"},
      {"/settings/about.html", "app://localhost/settings/about.html"},
      {"", "app://localhost/"},
      {"https://example.com/x?y=1", "https://example.com/x?y=1"},
      {"data:text/html,<p>hi</p>", "data:text/html,<p>hi</p>"},
      {"a b:c.html", "app://localhost/a b:c.html"},      // a space cannot be in a scheme
      {"1x:y", "app://localhost/1x:y"},                  // nor can a leading digit
  };
  for (const auto& [url, address] : cases) EXPECT_EQ(page_address(url), address) << url;
}

TEST(AppOrigin, OnlyTheAppSchemeIsLocal) {
  EXPECT_TRUE(origin_of_page("app://localhost/index.html").is_local());
  EXPECT_TRUE(origin_of_page("APP://localhost/").is_local());
  // Lookalike schemes, about:blank and the empty string are all remote.
  for (std::string_view uri : {"https://app.example/", "application://x/", "app-x://localhost/", "about:blank", ""}) {
    const Origin origin = origin_of_page(uri);
    ASSERT_FALSE(origin.is_local()) << uri;
    EXPECT_EQ(origin.remote_url, std::string(uri));
  }
}

}  // namespace
}  // namespace webview::gtk
