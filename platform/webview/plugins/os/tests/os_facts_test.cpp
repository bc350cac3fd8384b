/*
 * Tests the OS facts helpers in three ways. It checks how POSIX locale names become language tags,
 * how the locale is chosen from LC_ALL, LC_MESSAGES and LANG, and that the facts read on a Linux
 * host match uname and gethostname. The locale-choice test uses a fixture that saves those three
 * variables in SetUp and puts them back in TearDown, so each case can set or unset them freely.
 * The facts test compares the locale with environment_locale rather than a fixed value, because it
 * depends on the environment the tests run in.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "os_facts.hpp"

namespace webview::plugins::os {
namespace {

// Valid names keep only language and region, dropping any encoding after "." and modifier after
// "@"; a numeric region such as 419 is kept. Rejected: the C and POSIX locales, an empty or
// language-less name, a one-letter language, an empty or doubled separator, and any character
// outside letters in the language or outside letters and digits in the region.
TEST(LanguageTag, PosixLocaleNamesBecomeLanguageTags) {
  const struct {
    const char* posix;
    std::optional<std::string> tag;
  } cases[] = {
      {"en_US.UTF-8", "en-US"},      {"de_DE.ISO-8859-1@euro", "de-DE"}, {"sr_RS@latin", "sr-RS"},
      {"fr", "fr"},                  {"pt_BR", "pt-BR"},                 {"es_419.UTF-8", "es-419"},
      {"C", std::nullopt},           {"C.UTF-8", std::nullopt},          {"POSIX", std::nullopt},
      {"", std::nullopt},            {".UTF-8", std::nullopt},           {"e_US", std::nullopt},
      {"en_", std::nullopt},         {"en__US", std::nullopt},           {"en-US\"x", std::nullopt},
      {"1a_US", std::nullopt},       {"en_U$", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(language_tag(c.posix), c.tag) << '"' << c.posix << '"';
}

// Restores the three variables the locale is read from.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames)
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
  }
  void TearDown() override {
    // Unsetting all three first keeps a variable that was absent at SetUp absent afterwards, since
    // only present ones were saved.
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  static void set(const char* lc_all, const char* lc_messages, const char* lang) {
    const char* values[] = {lc_all, lc_messages, lang};
    // Index i pairs each argument with kNames in the same order: LC_ALL, LC_MESSAGES, LANG; a null
    // argument unsets that variable.
    for (int i = 0; i < 3; ++i) {
      if (values[i]) ::setenv(kNames[i], values[i], 1);
      else ::unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LocaleEnvironment, TheFirstSetVariableDecides) {
  const struct {
    const char *lc_all, *lc_messages, *lang;
    std::optional<std::string> locale;
  } cases[] = {
      {"de_AT.UTF-8", "fr_FR", "en_GB", "de-AT"},
      {nullptr, "fr_FR", "en_GB", "fr-FR"},
      {"", "fr_FR", "en_GB", "fr-FR"},  // an empty variable counts as unset
      {nullptr, nullptr, "en_GB.UTF-8", "en-GB"},
      {nullptr, nullptr, nullptr, std::nullopt},
      {"C", "fr_FR", "en_GB", std::nullopt},  // LC_ALL=C means the C locale
  };
  for (const auto& c : cases) {
    set(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(environment_locale(), c.locale)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-");
  }
}

TEST(OsFacts, DescribeThisLinuxSystem) {
  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  char host[256] = {};
  // Passing one byte less than the buffer keeps the last byte zero, so host stays terminated even
  // when a long name is cut short.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const Json facts = read_os_facts();
  EXPECT_EQ(facts["platform"], "linux");
  EXPECT_EQ(facts["type"], "Linux");
  EXPECT_EQ(facts["family"], "unix");
  EXPECT_EQ(facts["arch"], names.machine);
  EXPECT_EQ(facts["version"], names.release);
  EXPECT_EQ(facts["exeExtension"], "");
  EXPECT_EQ(facts["eol"], "\n");
  EXPECT_EQ(facts["hostname"], host);
  // The locale fact is null when no variable yields a tag, and the tag otherwise.
  EXPECT_EQ(facts["locale"], environment_locale() ? Json(*environment_locale()) : Json(nullptr));
}

}  // namespace
}  // namespace webview::plugins::os
