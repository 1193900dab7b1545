/*
 * Checks the i18n code from the bottom up: the parent rule for locale tags, lookups in a store
 * built from a small table, placeholder substitution, the blend mode rows and the current locale.
 * The table tests loop over rows and print the failing input. The last test changes the
 * process-wide locale, which outlives a test, so it ends by putting "en" back.
 */
#include "application/i18n/blend_mode_options.hpp"
#include "application/i18n/translation.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace application::i18n {
namespace {
using mathlib::color::BlendMode;

TEST(LocaleFallback, Table) {
  struct Row {
    const char* tag;
    std::optional<std::string> parent;
  };
  // For de-x-foo the cut at the last dash leaves de-x, and the trailing -x goes too, which gives
  // de. A tag with no dash has no parent, while -x has an empty one, so the last row expects an
  // empty string and not nullopt.
  const Row rows[] = {
      {"zh-Hant-TW", "zh-Hant"}, {"zh-Hant", "zh"}, {"zh", std::nullopt},
      {"de-x-foo", "de"},        {"en-US", "en"},   {"", std::nullopt},
      {"-x", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(locale_fallback(r.tag), r.parent) << r.tag;
}

// A small table standing in for the framework's.
constexpr TranslationEntry kSmall[] = {
    {"en", "only.en", "English"},
    {"en", "greeting", "Hello"},
    {"zh", "greeting", "Ni hao"},
    {"zh", "only.zh", "Zhongwen"},
    {"zh-Hant", "greeting", "Traditional hello"},
    {"ja", "blend_modes.multiply", "Jouzan"},
};

TEST(TranslationBackend, LookupWithFallbackTable) {
  const TranslationBackend backend(kSmall);
  struct Row {
    const char* locale;
    const char* key;
    std::optional<std::string_view> text;
  };
  // zh-Hant-TW has no map of its own, so greeting comes from zh-Hant, while only.en misses in
  // zh-Hant and zh as well and ends at en. fr has neither a map nor a parent and goes straight to
  // en.
  const Row rows[] = {
      {"ja", "only.en", "English"},
      {"zh-Hant-TW", "only.en", "English"},
      {"zh-Hant", "only.zh", "Zhongwen"},
      {"zh-Hant-TW", "greeting", "Traditional hello"},
      {"zh-Hans", "greeting", "Ni hao"},
      {"en", "greeting", "Hello"},
      {"fr", "greeting", "Hello"},
      {"ja", "missing.everywhere", std::nullopt},
  };
  for (const auto& r : rows)
    EXPECT_EQ(backend.translate(r.locale, r.key), r.text) << r.locale << " " << r.key;
  EXPECT_EQ(backend.lookup("zh-Hant", "only.zh"), std::nullopt) << "lookup itself never falls back";
}

TEST(Placeholders, Table) {
  // The value of name itself looks like a placeholder, so the row that uses it would end in 5 if
  // inserted text were scanned again.
  const Placeholder values[] = {{"count", "5"}, {"name", "%{count}"}};
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"Saved %{count} minutes ago", "Saved 5 minutes ago"},
      {"%{count}%{count}", "55"},
      {"no placeholders", "no placeholders"},
      {"%{unknown} stays", "%{unknown} stays"},
      {"unterminated %{count", "unterminated %{count"},
      {"values are not rescanned: %{name}", "values are not rescanned: %{count}"},
      {"100% done", "100% done"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(substitute_placeholders(r.text, values), r.expected) << r.text;
}

TEST(BlendModeOptions, EnglishRows) {
  const auto rows = blend_mode_options(framework_backend(), "en");
  const std::vector<BlendModeOption> expected = {
      {"Mix", BlendMode::Mix},
      {"Interpolate", BlendMode::Interpolate},
      {},
      {"Multiply", BlendMode::Multiply},
      {"Screen", BlendMode::Screen},
      {"Overlay", BlendMode::Overlay},
      {},
      {"Darken", BlendMode::Darken},
      {"Lighten", BlendMode::Lighten},
      {},
      {"Color Dodge", BlendMode::ColorDodge},
      {"Color Burn", BlendMode::ColorBurn},
      {},
      {"Hard Light", BlendMode::HardLight},
      {"Soft Light", BlendMode::SoftLight},
      {},
      {"Difference", BlendMode::Difference},
      {"Exclusion", BlendMode::Exclusion},
  };
  EXPECT_EQ(rows, expected);
}

TEST(BlendModeOptions, ShapeInEveryLocaleAndKeyWhenMissing) {
  const TranslationBackend small(kSmall);
  for (const char* locale : {"en", "ja", "zh-Hant-TW", "xx"}) {
    const auto rows = blend_mode_options(small, locale);
    // 13 modes and 5 separators. The counts hold even for the unknown locale xx, because a missing
    // text changes a label and not the number of rows.
    ASSERT_EQ(rows.size(), 18u) << locale;
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.is_separator(); }), 5)
        << locale;
    for (const auto& r : rows)
      if (r.is_separator()) {
        EXPECT_TRUE(r.label.empty());
      }
  }
  const auto ja = blend_mode_options(small, "ja");
  // Index 3 is Multiply, since the separator after Mix and Interpolate takes index 2.
  EXPECT_EQ(ja[3].label, "Jouzan");
  EXPECT_EQ(ja[0].label, "blend_modes.mix") << "missing everywhere: the key itself";
}

TEST(CurrentLocale, DefaultSetAndLookup) {
  EXPECT_EQ(*current_locale(), "en");
  set_current_locale("ja");
  EXPECT_EQ(*current_locale(), "ja");
  EXPECT_EQ(tr("blend_modes.soft_light"), "ソフトライト");
  set_current_locale("fr");
  EXPECT_EQ(tr("blend_modes.soft_light"), "Soft Light") << "through the fallback to en";
  set_current_locale("ja");
  EXPECT_EQ(tr("no.such.key"), "no.such.key");
  EXPECT_EQ(blend_mode_options().size(), 18u);
  // Readers on other threads see a whole tag.
  std::jthread writer([] {
    for (int i = 0; i < 1000; ++i) set_current_locale(i % 2 ? "zh-Hant-TW" : "en");
  });
  for (int i = 0; i < 1000; ++i) {
    const auto tag = current_locale();
    // ja is still possible here, because the reader may run before the writer's first store.
    EXPECT_TRUE(*tag == "en" || *tag == "zh-Hant-TW" || *tag == "ja");
  }
  // Without the join the writer could store after the reset below; its last value, for i = 999, is
  // zh-Hant-TW.
  writer.join();
  set_current_locale("en");
}

}  // namespace
}  // namespace application::i18n
