// The framework's table as it ships: every key in English, Japanese and
// Chinese, with the conventions its texts follow.
#include <gtest/gtest.h>

#include "application/i18n/translation.hpp"
#include "table_checks.hpp"

namespace application::i18n {
namespace {

using namespace table_checks;

// The first text of a repeated key is kept and the repeat goes into `problems`, which
// `EveryKeyInEveryLocale` compares with an empty list.
Table framework_table(Problems& problems) { return table_of(framework_translation_table(), problems); }

// Looks up and fills a text through the backend, as opposed to reading the table directly. A key
// that isn't found comes back as itself, so a failed comparison prints its name.
std::string filled(std::string_view locale, std::string_view key, std::span<const Placeholder> values) {
  return substitute_placeholders(framework_backend().translate(locale, key).value_or(key), values);
}

// Gathers duplicates, gaps and malformed rows in one list before comparing, so a single failing
// run shows them all.
TEST(FrameworkTable, EveryKeyInEveryLocale) {
  Problems problems;
  const Table table = framework_table(problems);
  auto more = missing_keys(table, {"en", "ja", "zh"});
  problems.insert(problems.end(), more.begin(), more.end());
  // `true` also reports a '%' that doesn't begin a placeholder.
  more = malformed(table, true);
  problems.insert(problems.end(), more.begin(), more.end());
  EXPECT_EQ(problems, Problems{});
  // 149 texts of the framework's views, two more import errors
  // ("scene_io.invalid_gltf", "scene_io.too_many_materials") and the notice
  // of a failed save ("document.notifications.save_failed").
  EXPECT_EQ(table.at("en").size(), 152u);
  EXPECT_EQ(framework_backend().locales(), (std::vector<std::string_view>{"en", "ja", "zh"}));
  std::map<std::string, int> groups;
  // The group is the part before the first dot: "scene_io.invalid_gltf" counts for "scene_io". The
  // counts below add up to the 152 above (13 + 40 + 5 + 5 + 11 + 72 + 6), so adding a key means
  // changing both.
  for (const auto& [key, text] : table.at("en")) ++groups[key.substr(0, key.find('.'))];
  EXPECT_EQ(groups, (std::map<std::string, int>{{"blend_modes", 13}, {"document", 40}, {"keymap_entry", 5},
                                                {"keymap_group", 5}, {"scene_io", 11}, {"settings", 72},
                                                {"splash", 6}}));
}

TEST(FrameworkTable, TranslatedExceptTheThirteenSharedRows) {
  Problems problems;
  const Table table = framework_table(problems);
  // Keys whose text must be identical in all three locales. The check works both ways: a listed
  // key that gets translated fails, and so does an unlisted one that still equals the English. A
  // new text that reads the same everywhere has to be added here.
  const std::set<std::string> same = {
      "document.history.entry.size_bytes", "document.history.entry.size_kb", "document.history.entry.size_mb",
      "settings.keymap.keyboard.alt", "settings.keymap.keyboard.ctrl", "settings.keymap.keyboard.shift",
      "settings.navigation.keymap_preset_blender", "settings.navigation.keymap_preset_maya",
      "settings.navigation.keymap_preset_maya_summary_activate", "settings.system.tablet_api_windows_ink",
      "settings.system.tablet_api_wintab", "settings.system.windows_section", "splash.about.buttons.discord"};
  for (const auto& [key, en] : table.at("en")) {
    // `at` throws when the locale lacks the key, which fails the test there instead of skipping
    // the row.
    const auto& ja = table.at("ja").at(key);
    const auto& zh = table.at("zh").at(key);
    if (same.contains(key)) {
      EXPECT_TRUE(ja == en && zh == en) << key;
    } else {
      EXPECT_NE(ja, en) << key;
      EXPECT_NE(zh, en) << key;
    }
  }
  EXPECT_EQ(table.at("ja").at("document.buttons.save"), "保存");
  EXPECT_EQ(table.at("zh").at("document.dialogs.buttons.save"), "保存");
  EXPECT_EQ(table.at("ja").at("document.dialogs.buttons.cancel"), "取消");
  EXPECT_EQ(table.at("zh").at("document.dialogs.buttons.cancel"), "取消");
}

// Sorts the English texts by their closing mark, then demands the full-width counterpart in
// Japanese and Chinese for the same keys. Whole sets are compared, so a mark added in a
// translation fails just like one left out.
TEST(FrameworkTable, EndsOfTexts) {
  Problems problems;
  const Table table = framework_table(problems);
  const std::set<std::string> stops = english_ending(table, ".");
  const std::set<std::string> questions = english_ending(table, "?");
  const std::set<std::string> colons = english_ending(table, ":");
  const std::set<std::string> ellipses = english_ending(table, "…");
  // With two ellipses and one colon fixed below, six texts remain for full stops and question
  // marks. An English text ending in three dots would count as a full stop, since only the single
  // character "…" is an ellipsis here.
  EXPECT_EQ(stops.size() + questions.size() + colons.size() + ellipses.size(), 9u);
  EXPECT_EQ(ellipses, (std::set<std::string>{"settings.keymap.editor.pick_key", "settings.keymap.editor.pick_mouse_button"}));
  EXPECT_EQ(colons, (std::set<std::string>{"document.summary.currently_editing"}));
  // Japanese drops the full stop from these two, while Chinese keeps it:
  // "document.summary.no_document" is "ファイル未オープン" but "未打开文档。".
  const std::set<std::string> ja_without_stop = {"document.summary.no_document", "settings.keymap.not_editable"};
  for (const std::string locale : {"ja", "zh"}) {
    std::set<std::string> expected_stops, actual = ending(table, locale, {"。"});
    for (const auto& k : stops)
      if (locale == "zh" || !ja_without_stop.contains(k)) expected_stops.insert(k);
    EXPECT_EQ(actual, expected_stops) << locale;
    EXPECT_EQ(ending(table, locale, {"？"}), questions) << locale;
    EXPECT_EQ(ending(table, locale, {"："}), colons) << locale;
    EXPECT_EQ(ending(table, locale, {"…"}), ellipses) << locale;
    // ASCII closing marks are refused outright, which catches an ending copied from the English.
    EXPECT_TRUE(ending(table, locale, {".", "?", ":", "..."}).empty()) << locale;
  }
}

// Checks colons in both directions. The first loop starts from the translations and allows ": "
// only for the exceptions; the second starts from the English and requires "：" everywhere else.
// Parentheses follow the same idea without exceptions.
TEST(FrameworkTable, ColonsParenthesesAndSpacing) {
  Problems problems;
  const Table table = framework_table(problems);
  for (const std::string locale : {"ja", "zh"}) {
    for (const auto& key : containing(table, locale, ": ")) {
      // Both underscores matter: "keymap_preset_maya_summary_pan" is exempt, but
      // "document.summary.currently_editing" is not. "splash.about.build" is exempt in Japanese
      // only.
      const bool summary = key.find("_summary_") != std::string::npos;
      EXPECT_TRUE(summary || (locale == "ja" && key == "splash.about.build")) << locale << " " << key;
    }
    for (const auto& key : containing(table, "en", ": "))
      if (key.find("_summary_") == std::string::npos && !(locale == "ja" && key == "splash.about.build")) {
        EXPECT_TRUE(containing(table, locale, "：").contains(key)) << locale << " " << key;
      }
    // The full-width mark takes the place of both the English colon and its blank, so a blank
    // after it is an error; the same holds for the blank before "（".
    EXPECT_TRUE(containing(table, locale, "： ").empty()) << locale;
    for (const auto& key : containing(table, "en", " (")) {
      EXPECT_TRUE(containing(table, locale, "（").contains(key)) << locale << " " << key;
    }
    EXPECT_TRUE(containing(table, locale, " （").empty()) << locale;
    EXPECT_TRUE(containing(table, locale, "(").empty()) << locale;
  }
  // Only Chinese puts a blank between its characters and Latin text, as in "可重做 3 步"; Japanese
  // writes "3操作" without one. The raw texts are checked, where '%' and '}' stand for the Latin
  // side of a placeholder.
  EXPECT_EQ(chinese_spacing(table.at("zh")), Problems{});
}

TEST(FrameworkTable, QuotedTextsAndPlaceholders) {
  const Placeholder three[] = {{"count", "3"}};
  // This text is complete without values, unlike the "many_actions" one, which needs `count`.
  EXPECT_EQ(filled("zh", "document.history.redo.one_action", {}), "可重做 1 步");
  EXPECT_EQ(filled("zh", "document.history.redo.many_actions", three), "可重做 3 步");
  EXPECT_EQ(filled("ja", "document.history.redo.many_actions", three), "3操作をやり直せます");
  EXPECT_EQ(filled("en", "document.history.redo.many_actions", three), "3 actions can be redone");
  // Both values are passed every time and each text uses the one it names: bytes take `count` and
  // give "512 B", while KB and MB take `size` and give "1.5".
  const Placeholder size[] = {{"size", "1.5"}, {"count", "512"}};
  EXPECT_EQ(filled("en", "document.history.entry.size_bytes", size), "512 B");
  EXPECT_EQ(filled("en", "document.history.entry.size_kb", size), "1.5 KB");
  EXPECT_EQ(filled("zh", "document.history.entry.size_mb", size), "1.5 MB");
  for (const char* locale : {"en", "ja", "zh"}) {
    EXPECT_EQ(filled(locale, "settings.keymap.keyboard.ctrl", {}), "Ctrl") << locale;
    EXPECT_TRUE(filled(locale, "settings.keymap.editor.pick_key", {}).ends_with("…")) << locale;
  }
  // Summary lines keep the ASCII colon and blank in all three languages, which is the exception
  // made in `ColonsParenthesesAndSpacing`.
  EXPECT_EQ(filled("en", "settings.navigation.keymap_preset_default_summary_zoom", {}), "Zoom: Spacebar + Ctrl");
  EXPECT_EQ(filled("ja", "settings.navigation.keymap_preset_default_summary_zoom", {}), "ズーム: スペースキー + Ctrl");
  EXPECT_EQ(filled("zh", "settings.navigation.keymap_preset_default_summary_zoom", {}), "缩放: 空格键 + Ctrl");
  EXPECT_EQ(filled("ja", "document.summary.no_document", {}), "ファイル未オープン");
  EXPECT_EQ(filled("zh", "document.summary.no_document", {}), "未打开文档。");
  EXPECT_EQ(filled("en", "document.dialogs.buttons.dont_save", {}), "Don't Save");
  EXPECT_EQ(filled("en", "settings.keymap.mouse.left_click", {}), "Left Click");
  EXPECT_EQ(filled("en", "document.buttons.save_as", {}), "Save As");
  EXPECT_EQ(filled("en", "settings.navigation.keymap_preset_maya_summary_pan", {}), "Pan: Alt + Middle Click");
}

}  // namespace
}  // namespace application::i18n
