// The interface's table as it ships: every key in English, Japanese and
// Chinese with the conventions its texts follow, and its lookup.
#include "ui/i18n/translation.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "application/i18n/tests/table_checks.hpp"

namespace ui::i18n {
namespace {

using application::i18n::Placeholder;
using application::i18n::substitute_placeholders;
using namespace table_checks;

// The interface table as a map. A problem found while reading fails the calling test, but the
// table is still returned and the test goes on.
Table interface_table() {
  Problems problems;
  Table table = table_of(interface_translation_table(), problems);
  EXPECT_EQ(problems, Problems{});
  return table;
}

// The text of `key` with its placeholders filled in. The locale is passed explicitly, so the
// current locale plays no part, and a key without a text yields the key itself, which then shows
// up in the failed comparison.
std::string filled(std::string_view locale, std::string_view key, std::span<const Placeholder> values = {}) {
  return substitute_placeholders(translate(locale, key).value_or(key), values);
}

TEST(InterfaceTable, EveryKeyInEveryLocaleButOne) {
  const Table table = interface_table();
  // "status.exact" is the one key allowed to be absent from a locale; Japanese and Chinese reach
  // its English text by fallback.
  EXPECT_EQ(missing_keys(table, {"en", "ja", "zh"}, {"status.exact"}), Problems{});
  EXPECT_EQ(malformed(table, false), Problems{});
  // The English count is one higher because of "status.exact". A new key changes these three
  // numbers and its group's number below; the groups add up to the same 467.
  EXPECT_EQ(interface_backend().size("en"), 467u);
  EXPECT_EQ(interface_backend().size("ja"), 466u);
  EXPECT_EQ(interface_backend().size("zh"), 466u);
  std::map<std::string, int> groups;
  // Groups are counted by the text before the first dot, so "inspector.tab.doc" counts for
  // "inspector".
  for (const auto& [key, text] : table.at("en")) ++groups[key.substr(0, key.find('.'))];
  EXPECT_EQ(groups, (std::map<std::string, int>{{"asset", 15}, {"camera", 10}, {"document", 4}, {"export", 47},
                                                {"import", 3}, {"inspector", 303}, {"setup", 18}, {"shortcut", 7},
                                                {"status", 13}, {"view", 1}, {"warning", 46}}));
  for (const auto& [key, text] : table.at("en")) {
    EXPECT_LE(key.size(), 56u) << key;
    // One more than the number of dots: "inspector.tool.influence.affect_only" has three dots and
    // four parts.
    const auto parts = std::count(key.begin(), key.end(), '.') + 1;
    EXPECT_TRUE(parts >= 2 && parts <= 5) << key;
  }
  for (const auto& [locale, texts] : table)
    for (const auto& [key, text] : texts)
      if (text.find('%') != std::string::npos && text.find("%{") == std::string::npos) {
        // A text with a '%' but no "%{" anywhere must belong to this key, whose text contains a
        // literal "100%". Elsewhere a lone '%' would point to a mistyped placeholder.
        EXPECT_EQ(key, "warning.layer.set_opacity") << locale;
      }
}

TEST(InterfaceTable, EndsOfTexts) {
  const Table table = interface_table();
  const std::set<std::string> ellipses = english_ending(table, "...");
  std::set<std::string> stops;
  // A text ending in "..." also ends in ".", so the ellipses are taken out to leave the real full
  // stops: 20 endings less 4 ellipses leaves 16.
  for (const auto& k : english_ending(table, "."))
    if (!ellipses.contains(k)) stops.insert(k);
  EXPECT_EQ(stops.size() + ellipses.size(), 20u);
  EXPECT_EQ(ellipses, (std::set<std::string>{"asset.search_placeholder", "inspector.tool.influence.affect_only",
                                             "inspector.tool.influence.same_initial",
                                             "inspector.tool.influence.texture_mask"}));
  // A full stop is reserved for explanatory sentences, which are the dialog's text and the
  // warnings' `_info` lines. Labels and buttons carry none.
  for (const auto& k : stops)
    EXPECT_TRUE(k == "document.open_mesh.text" || (k.starts_with("warning.") && k.ends_with("_info"))) << k;
  for (const std::string locale : {"ja", "zh"}) {
    // The translations must close exactly the same keys as English does, with their own full stop.
    EXPECT_EQ(ending(table, locale, {"。"}), stops) << locale;
    EXPECT_EQ(ending(table, locale, {"..."}), ellipses) << locale;
    EXPECT_EQ(ending(table, locale, {"."}), ellipses) << locale << ": only the ellipses end in '.'";
  }
}

TEST(InterfaceTable, JapanesePunctuationAndSpacing) {
  const Table table = interface_table();
  // Japanese keeps the ASCII ": ", " (" and "'" of the English text, as in "ノーマルマップ: 2048x1024".
  // The test runs one way only: a Japanese text may use them where English does not.
  for (const auto& key : containing(table, "en", ": ")) {
    EXPECT_TRUE(containing(table, "ja", ": ").contains(key)) << key;
  }
  for (const auto& key : containing(table, "en", " (")) {
    EXPECT_TRUE(containing(table, "ja", " (").contains(key)) << key;
  }
  for (const auto& key : containing(table, "en", "'")) {
    EXPECT_TRUE(containing(table, "ja", "'").contains(key)) << key;
  }
  // Decides which Latin runs may have a blank beside them in Japanese: the name "Quoda", a run of
  // digits, and whatever stands in the symmetry key, whose text is "UV 回転". The emptiness check
  // matters because `all_of` is true for an empty run.
  const auto allowed = [](const std::string& key, std::u32string_view latin) {
    return latin == U"Quoda" || key == "inspector.tool.symmetry.uv_rotation" ||
           (!latin.empty() && std::all_of(latin.begin(), latin.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; }));
  };
  EXPECT_EQ(japanese_no_blanks(table.at("ja"), allowed), Problems{});
  // The one blank of a number and "ビット" stands before that word only.
  for (const auto& key : containing(table, "ja", " ビット")) EXPECT_TRUE(key.starts_with("export.selector.format.")) << key;
}

TEST(InterfaceTable, ChinesePunctuationAndSpacing) {
  const Table table = interface_table();
  // Chinese uses the full-width forms instead, as in "导出全部（3）", so a single ASCII mark from this
  // list in any text fails.
  for (const char* ascii : {":", "(", ")", ",", "'"}) EXPECT_TRUE(containing(table, "zh", ascii).empty()) << ascii;
  for (const auto& key : containing(table, "en", "'")) {
    EXPECT_TRUE(containing(table, "zh", "\"").contains(key)) << key << ": names are quoted with double quotes";
  }
  EXPECT_EQ(chinese_spacing(table.at("zh")), Problems{});
}

TEST(InterfaceTable, TextsOfTheViews) {
  struct Row {
    const char* locale;
    const char* key;
    const char* text;
  };
  // Texts as stored, so "%{name}" is still unfilled here.
  const Row rows[] = {
      {"en", "inspector.layer.merge_down", "Merge Down"},
      {"en", "inspector.tool.selection.add_to_selection", "Add to Selection"},
      {"en", "inspector.tool.fill.uv_island", "UV Island"},
      {"en", "inspector.tab.doc", "Doc"},
      {"en", "inspector.scene.domain.rename_to", "Rename to \"%{name}\""},
      {"ja", "inspector.scene.domain.rename_to", "\"%{name}\" に変更"},
      {"zh", "inspector.scene.domain.rename_to", "重命名为\"%{name}\""},
      {"zh", "warning.domain.previewing", "正在预览\"%{name}\""},
      {"ja", "inspector.tool.shape_clip.lasso", "なげなわ"},
      {"zh", "inspector.tool.shape_clip.lasso", "Lasso"},
      {"ja", "document.open_mesh.header", "非対応の Quoda ドキュメント"},
      {"zh", "document.open_mesh.header", "不兼容的 Quoda 文档"},
      {"en", "document.open_mesh.text", "To open this file, create a new Quoda document first, then import scene geometry."},
      {"en", "export.texture.channel_none", "Channel: -"},
      {"en", "export.texture.domain_none", "Domain: None"},
      {"ja", "inspector.tool.symmetry.uv_rotation", "UV 回転"},
  };
  // `translate` returns an optional, so a missing key compares unequal to its text instead of
  // passing as its own name.
  for (const auto& r : rows) EXPECT_EQ(translate(r.locale, r.key), r.text) << r.locale << " " << r.key;
  for (const char* locale : {"en", "ja", "zh"}) {
    // These read the same in all three locales.
    EXPECT_EQ(filled(locale, "inspector.viewport.scene.pbr"), "PBR") << locale;
    EXPECT_EQ(filled(locale, "export.selector.channel.alpha"), "Alpha") << locale;
    // In Japanese and Chinese this text arrives through the fallback to English.
    EXPECT_EQ(filled(locale, "status.exact"), "Exact") << locale;
    EXPECT_EQ(filled(locale, "warning.layer.hidden_info"), filled(locale, "warning.layer.zero_opacity_info")) << locale;
    // `filled` returns the key when nothing is found, so a result other than the key proves that a
    // text exists.
    EXPECT_NE(filled(locale, "status.flow"), "status.flow") << locale;
  }
  // The check above would also accept the English fallback; this one shows that Japanese has a
  // text of its own.
  EXPECT_NE(filled("ja", "status.flow"), filled("en", "status.flow"));
}

TEST(InterfaceTable, Placeholders) {
  // Values are passed as ready text and matched by name, so each locale can place them, and the
  // blanks around them, as its grammar needs: "3個" in Japanese, "3 个" in Chinese.
  const Placeholder size[] = {{"width", "2048"}, {"height", "1024"}};
  EXPECT_EQ(filled("zh", "inspector.scene.surface.normal_map_size", size), "法线贴图：2048x1024");
  EXPECT_EQ(filled("ja", "inspector.scene.surface.normal_map_size", size), "ノーマルマップ: 2048x1024");
  const Placeholder three[] = {{"count", "3"}};
  EXPECT_EQ(filled("ja", "inspector.scene.surface.hidden_plural", three), "3個のサーフェスが非表示");
  EXPECT_EQ(filled("zh", "inspector.scene.surface.hidden_plural", three), "场景中有 3 个曲面被隐藏");
  EXPECT_EQ(filled("en", "export.execute.export_all", three), "Export All (3)");
  EXPECT_EQ(filled("ja", "export.execute.export_all", three), "全エクスポ (3)");
  EXPECT_EQ(filled("zh", "export.execute.export_all", three), "导出全部（3）");
  const Placeholder twelve[] = {{"count", "12"}};
  EXPECT_EQ(filled("en", "export.profile.total_textures", twelve), "Total textures: 12");
  EXPECT_EQ(filled("ja", "export.profile.total_textures", twelve), "テクスチャ数: 12");
  EXPECT_EQ(filled("zh", "export.profile.total_textures", twelve), "贴图总数：12");
  const Placeholder scene[] = {{"meshes", "2"}, {"textures", "5"}};
  EXPECT_EQ(filled("en", "setup.scene_info", scene), "2 meshes, 5 textures");
  EXPECT_EQ(filled("zh", "setup.scene_info", scene), "2 个网格，5 个贴图");
  // A '%' that no '{' follows must come through the substitution unchanged.
  EXPECT_EQ(filled("en", "warning.layer.set_opacity"), "Set opacity to 100%");
  EXPECT_EQ(filled("ja", "warning.layer.set_opacity"), "不透明度を100%に設定");
  EXPECT_EQ(filled("zh", "warning.layer.set_opacity"), "将不透明度设为 100%");
}

TEST(InterfaceLookup, FallbackRules) {
  EXPECT_EQ(translate("ja", "status.exact"), "Exact") << "a key only in English";
  EXPECT_EQ(translate("zh", "status.exact"), "Exact");
  EXPECT_EQ(translate("ja", "no.such.key"), std::nullopt) << "the caller shows the key";
  EXPECT_EQ(translate("en", "no.such.key"), std::nullopt);
  // No table exists for "fr", so the lookup goes to English.
  EXPECT_EQ(translate("fr", "status.radius"), translate("en", "status.radius"));
  // The locale is shortened one "-" at a time: "zh-Hant-TW", then "zh-Hant", then "zh", which has
  // the key.
  EXPECT_EQ(translate("zh-Hant-TW", "status.radius"), translate("zh", "status.radius"));
  // `tr` takes no locale, so the current one has to be set for these two checks and put back to
  // "en" for the tests that follow.
  application::i18n::set_current_locale("ja");
  EXPECT_EQ(tr("no.such.key"), "no.such.key");
  EXPECT_EQ(tr("status.radius"), *translate("ja", "status.radius"));
  application::i18n::set_current_locale("en");
}

TEST(InterfaceLookup, FirstLookupsFromTwoThreadsBuildOnce) {
  std::optional<std::string_view> a, b;
  {
    // Both threads join at the end of this inner block, so `a` and `b` are read only after they
    // have been written.
    std::jthread first([&] { a = translate("zh", "status.radius"); });
    std::jthread second([&] { b = translate("zh", "status.radius"); });
  }
  EXPECT_EQ(a, "半径");
  EXPECT_EQ(b, "半径");
}

}  // namespace
}  // namespace ui::i18n
