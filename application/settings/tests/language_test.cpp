/*
 * Checks how a language setting becomes a locale code. An explicit choice maps straight to its
 * code, while System takes the first supported entry of a preferred list and falls back to "en"
 * when none matches. The list arrives through a callable, so fixed lists drive the first two tests
 * and the last one passes the real system query through the same path.
 */
#include "application/settings/language.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace application::settings {
namespace {

TEST(ResolveLanguage, SystemWalksThePreferredList) {
  struct Row {
    std::vector<std::string> preferred;
    std::string_view locale;
  };
  const Row rows[] = {
      {{"de", "zh", "ja"}, "zh"},
      {{"pt"}, "en"},
      {{}, "en"},
      {{"j", "jav", "ja"}, "ja"},  // too short, then a language beginning "ja"
      {{"en", "ja"}, "en"},
      {{"JA"}, "en"},  // compared as given
  };
  for (const auto& r : rows) {
    EXPECT_EQ(resolve_language(Language::System, [&] { return r.preferred; }), r.locale)
        << (r.preferred.empty() ? "(empty)" : r.preferred.front());
  }
  // A null callable is allowed and gives the same fallback as an empty list.
  EXPECT_EQ(resolve_language(Language::System, nullptr), "en");
}

TEST(ResolveLanguage, ExplicitChoiceDoesNotAskTheSystem) {
  int asked = 0;
  const PreferredLanguages preferred = [&] {
    ++asked;
    return std::vector<std::string>{"ja"};
  };
  EXPECT_EQ(resolve_language(Language::English, preferred), "en");
  EXPECT_EQ(resolve_language(Language::Japanese, preferred), "ja");
  EXPECT_EQ(resolve_language(Language::Chinese, preferred), "zh");
  EXPECT_EQ(asked, 0);
}

// The system's list comes from SDL, which reads the user's language
// variables on Linux.
TEST(SystemPreferredLanguages, FollowTheUsersLanguageList) {
  ::setenv("LANGUAGE", "de_DE:zh_CN:ja", 1);
  const auto languages = system_preferred_languages();
  // Stops the test here on a shorter list, since the lines below index it.
  ASSERT_GE(languages.size(), 3u);
  EXPECT_EQ(languages[0], "de");
  EXPECT_EQ(languages[1], "zh");
  EXPECT_EQ(languages[2], "ja");
  EXPECT_EQ(resolve_language(Language::System, system_preferred_languages), "zh");
}

}  // namespace
}  // namespace application::settings
