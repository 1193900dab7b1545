// The core's table as it ships: every key in English, Japanese and Chinese,
// with the conventions its texts follow, and its lookup.
#include "core/i18n/translation.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "application/i18n/tests/table_checks.hpp"

namespace core::i18n {
namespace {

using application::i18n::Placeholder;
using application::i18n::substitute_placeholders;
using namespace table_checks;

Table core_table() {
  Problems problems;
  Table table = table_of(core_translation_table(), problems);
  EXPECT_EQ(problems, Problems{});
  return table;
}

TEST(CoreTable, EveryKeyInEveryLocale) {
  const Table table = core_table();
  EXPECT_EQ(missing_keys(table, {"en", "ja", "zh"}), Problems{});
  EXPECT_EQ(malformed(table, true), Problems{});
  std::map<std::string, int> groups;
  for (const auto& [key, text] : table.at("en")) ++groups[key.substr(0, key.find('.'))];
  // The editor's 59 notifications, the settings file notice, the notice of a
  // change whose undo data could not be saved, the notice of an undo or redo
  // step whose saved state could not be read, the notice of an undo or redo
  // step that cannot be reversed, the notice of a document command refused
  // during an interaction, the notice of a layer change for which a canvas
  // could not be made, the notice of a paint stroke that could not be
  // painted, the notice of settings that could not be saved and the notice
  // of a file dialog that could not be shown.
  EXPECT_EQ(groups, (std::map<std::string, int>{{"asset_slot", 4}, {"history", 84}, {"keymap_group", 6},
                                                {"notification", 68}, {"preset", 24}, {"settings", 48}}));
  EXPECT_EQ(core_backend().locales(), (std::vector<std::string_view>{"en", "ja", "zh"}));
  for (const char* locale : {"en", "ja", "zh"}) EXPECT_EQ(core_backend().size(locale), 234u) << locale;
}

TEST(CoreTable, PunctuationAndSpacing) {
  const Table table = core_table();
  // Only the two English texts that end with a full stop end with one in
  // Chinese; no Japanese text does.
  EXPECT_EQ(ending(table, "zh", {"。", "."}), english_ending(table, "."));
  EXPECT_EQ(english_ending(table, ".").size(), 2u);
  EXPECT_TRUE(ending(table, "ja", {"。", "."}).empty());
  for (const auto& key : containing(table, "en", ": ")) {
    EXPECT_TRUE(containing(table, "zh", "：").contains(key)) << key;
  }
  for (const auto& key : containing(table, "en", " (")) {
    EXPECT_TRUE(containing(table, "zh", "（").contains(key)) << key;
    EXPECT_TRUE(containing(table, "ja", " (").contains(key)) << key;
  }
  for (const char* ascii : {":", "(", ")"}) EXPECT_TRUE(containing(table, "zh", ascii).empty()) << ascii;
  EXPECT_EQ(placeholders_set_off("ja", table.at("ja")), Problems{});
  EXPECT_EQ(placeholders_set_off("zh", table.at("zh")), Problems{});
  EXPECT_EQ(chinese_spacing(table.at("zh")), Problems{});
}

TEST(CoreTable, TextsOfTheEditor) {
  struct Row {
    const char* locale;
    const char* key;
    const char* text;
  };
  const Row rows[] = {
      {"en", "history.tool.fill", "Fill"},
      {"en", "history.tool.filter", "Filter Tool"},
      {"en", "history.tool.shape_clip", "Shape Clip Tool"},
      {"en", "history.surface.set_symmetry_rotation", "Set UV Symmetry Rotation"},
      {"en", "history.layer.merge_down", "Merge Down"},
      {"en", "history.layer.set_blend_mode", "Set Layer Blend Mode"},
      {"en", "history.texture_set.assign_to_surface", "Assign Texture Set to Surface"},
      {"en", "history.surface.set_uv_symmetry", "Set Surface UV Symmetry"},
      {"en", "history.domain.add", "Add Domain"},
      {"en", "preset.hard_eraser", "Hard Eraser"},
      {"en", "keymap_group.tool_override", "Tool Override"},
      {"en", "settings.interface.show_touch_to_paint_toggle", "Show Touch To Paint Toggle"},
      {"en", "asset_slot.paint_color", "Paint Color"},
      {"en", "settings.tool.name", "Tools"},
      {"en", "settings.keymap.name", "Keymap"},
      {"en", "notification.import.image_imported", "Image imported."},
      {"ja", "settings.tool.vertical", "垂直"},
      {"zh", "settings.tool.vertical", "垂直"},
      {"ja", "notification.domain.added", "ドメイン '%{name}' を追加しました"},
      {"zh", "notification.domain.added", "域 '%{name}' 已添加"},
      {"ja", "notification.import.hdr_failed", "%{name} からHDR画像をインポートできません: %{error}"},
      {"zh", "notification.import.hdr_failed", "从 %{name} 导入 HDR 图像失败：%{error}"},
      {"ja", "notification.import.image_imported", "画像をインポートしました"},
      {"zh", "notification.import.image_imported", "图像已导入。"},
      {"ja", "notification.surface.selection_inverted", "三角形選択を反転 (%{count} 個)"},
      {"zh", "notification.surface.selection_inverted", "三角面选择已反转（%{count} 个三角面）"},
      {"ja", "notification.import.image_zero_size", "%{name} の画像サイズが無効です"},
      {"ja", "notification.import.mesh_surface_no_meshes", "%{name} にメッシュが見つかりません"},
      // Action 66 hides the unselected triangles; its undo entry says so,
      // in the words of its notices.
      {"en", "history.surface.hide_selected_triangles", "Hide Unselected Triangles"},
      {"ja", "history.surface.hide_selected_triangles", "未選択の三角形を非表示"},
      {"zh", "history.surface.hide_selected_triangles", "隐藏未选三角面"},
  };
  for (const auto& r : rows) EXPECT_EQ(translate(r.locale, r.key), r.text) << r.locale << " " << r.key;
}

TEST(CoreTable, LookupFallbackAndPlaceholders) {
  EXPECT_NE(translate("ja", "history.layer.merge_down"), translate("en", "history.layer.merge_down"));
  EXPECT_EQ(translate("fr", "history.layer.merge_down"), "Merge Down");
  EXPECT_EQ(translate("zh-Hant-CN", "history.layer.merge_down"), translate("zh", "history.layer.merge_down"));
  EXPECT_EQ(translate("ja", "keymap_entry.document_save"), std::nullopt) << "a framework key";
  for (const char* locale : {"en", "ja", "zh"}) {
    application::i18n::set_current_locale(locale);
    EXPECT_EQ(translate_key("history.layer.none"), "history.layer.none") << locale;
  }
  const Placeholder size[] = {{"width", "2048"}, {"height", "1024"}};
  EXPECT_EQ(substitute_placeholders(*translate("en", "notification.layer.resized"), size), "Layer resized to 2048x1024");
  EXPECT_EQ(substitute_placeholders(*translate("zh", "notification.layer.resized"), size), "图层已调整为 2048x1024");
  const Placeholder one[] = {{"count", "1"}};
  EXPECT_EQ(substitute_placeholders(*translate("en", "notification.surface.triangles_selected"), one), "1 triangles selected");
  const Placeholder third[] = {{"position", "3"}};
  EXPECT_EQ(substitute_placeholders(*translate("en", "notification.layer.moved"), third), "Layer moved to position 3");
  application::i18n::set_current_locale("en");
}

TEST(CoreTable, FirstLookupsFromTwoThreadsBuildOnce) {
  application::i18n::set_current_locale("zh");
  std::string a, b;
  {
    std::jthread first([&] { a = translate_key("preset.airbrush"); });
    std::jthread second([&] { b = translate_key("preset.airbrush"); });
  }
  EXPECT_EQ(a, "喷枪");
  EXPECT_EQ(b, "喷枪");
  EXPECT_EQ(*application::i18n::current_locale(), "zh") << "building the table keeps the locale";
  application::i18n::set_current_locale("en");
}

}  // namespace
}  // namespace core::i18n
