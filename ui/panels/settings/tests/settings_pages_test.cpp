/*
 * Follows a setting from the control on a page to the live record and the settings file. A tap or
 * a drag posts a PropertyChange with a typed value and the field's stamp as its key; once the core
 * state handles it, the tests read the record, the text of settings.toml and the redrawn page.
 * pick() does the whole round in one call, while tests that inspect the messages take them with
 * posted() and pass them on to handle_message themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "application/i18n/translation.hpp"
#include "application/settings/system_settings.hpp"
#include "core/i18n/translation.hpp"
#include "core/state/settings/settings.hpp"
#include "settings_test_support.hpp"
#include "toolkit/widget/property/number_field.hpp"

namespace ui::panels::settings {
namespace {

namespace as = application::settings;
namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace cs = core::state::settings;
namespace fs = std::filesystem;
using testing::changes_of;
using testing::SettingsTest;

class SettingsPages : public SettingsTest {};

TEST_F(SettingsPages, TheInterfacePageOffersThePaintToggleOnlyWithTheTouchShortcuts) {
  open(3);
  // Counts the rows two levels below the page node. It looks the page up afresh on each call, so
  // the count is right after a redraw too, but it dereferences the result unchecked: the null
  // check below has to run before the first call.
  const auto rows = [&] { return h.find("settings_page")->children.front().children.front().children.size(); };
  ASSERT_NE(h.find("settings_page"), nullptr);
  EXPECT_EQ(rows(), 3u);
  EXPECT_EQ(h.find("Show Touch To Paint Toggle"), nullptr);
  const tk::Node* row = h.find("Show Touch Shortcuts");
  ASSERT_NE(row, nullptr);
  const auto [x, y] = ui::testing::centre(row->children[1]);
  h.tap(x, y);
  // The change must reach the state before the redraw, because the page decides from the stored
  // value whether to add the fourth row.
  deliver();
  show();
  EXPECT_TRUE(live().interface.show_touch_shortcuts.get());
  EXPECT_EQ(rows(), 4u);
  EXPECT_NE(h.find("Show Touch To Paint Toggle"), nullptr);
}

// The checks run against the live record before the message is handled, so the key is compared
// with the stamp the field had while the option was on screen. message_value is asked for the
// field's own enum type, which catches a change posted as a plain number.
TEST_F(SettingsPages, OptionsPostTheirOwnTypeAndValueByTheFieldsStamp) {
  struct Row {
    std::uint64_t page;
    const char* row;
    const char* option;
    std::function<bool(const tw::PropertyChange&, const cs::Settings&)> expect;
    const char* in_file;
  } rows[] = {
      {4, "Viewport Quality", "Quarter",
       [](const tw::PropertyChange& c, const cs::Settings& s) {
         const auto* v = tk::message_value<cs::ViewportScale>(*c.value);
         return v && static_cast<int>(*v) == 2 && c.key == s.performance.viewport_scale.stamp();
       },
       "viewport_scale = \"Quarter\""},
      {0, "Tablet API", "WinTab",
       [](const tw::PropertyChange& c, const cs::Settings& s) {
         const auto* v = tk::message_value<as::TabletApi>(*c.value);
         return v && static_cast<int>(*v) == 0 && c.key == s.system.tablet_api.stamp();
       },
       "tablet_api = \"WinTab\""},
      {2, "Control Keymap", "Maya",
       [](const tw::PropertyChange& c, const cs::Settings& s) {
         const auto* v = tk::message_value<application::tracked::KeymapPreset>(*c.value);
         return v && *v == application::tracked::KeymapPreset::Maya && c.key == s.camera_control.keymap_preset.stamp();
       },
       "keymap_preset = \"Maya\""},
      {5, "Tweak Drag Direction", "Vertical",
       [](const tw::PropertyChange& c, const cs::Settings& s) {
         const auto* v = tk::message_value<cs::ModalTweakDirection>(*c.value);
         return v && *v == cs::ModalTweakDirection::Vertical && c.key == s.tool.modal_tweak_direction.stamp();
       },
       "modal_tweak_direction = \"Vertical\""},
  };
  for (const Row& r : rows) {
    open(r.page);
    ASSERT_TRUE(tap_option(r.row, r.option)) << r.row;
    auto messages = posted();
    // These are raw pointers into the message list, which therefore has to outlive them.
    const auto changes = changes_of(messages);
    ASSERT_EQ(changes.size(), 1u) << r.row;
    EXPECT_EQ(changes[0]->phase, 2u);
    EXPECT_TRUE(r.expect(*changes[0], live())) << r.row;
    // The test holds the messages itself here, so it must pass them on; without this neither the
    // record nor the file would change.
    for (auto& m : messages) state->handle_message(*m, {});
    show();
    EXPECT_NE(file_text().find(r.in_file), std::string::npos) << r.row;
    // The option is marked by its value from the next frame on.
    const tk::Node* row = h.find(r.row);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(ui::testing::has_text(row, r.option));
    h.tap(1, 1);
    h.settle();
  }
  // Windows Ink is listed first, though its value is 1.
  open(0);
  const tk::Node* tablet = h.find("Tablet API");
  ASSERT_NE(tablet, nullptr);
  // Depends on the loop above, whose second row stored WinTab. Its value is 0 but it stands second
  // in the list, so the marked index is 1: the selector goes by the option's value and not by
  // using the value as an index.
  const auto* selector = dynamic_cast<const tw::Selector<as::TabletApi>*>(tablet->children[1].widget.get());
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(*selector->options[0].value, as::TabletApi::WindowsInk);
  EXPECT_EQ(selector->selected(), std::optional<std::size_t>(1)) << "WinTab is stored and marked";
}

// A travel of 400 in either direction is far enough to pass the end of the range, so the results
// are the limits themselves: 0.01 to the left and 1.0 to the right.
TEST_F(SettingsPages, TheRotationSpeedDragClampsAndPostsOnceAtTheRelease) {
  struct Row {
    float travel;
    float expected;
  } rows[] = {{-400.0f, 0.01f}, {400.0f, 1.0f}};
  for (const Row& r : rows) {
    open(2);
    const tk::Node* row = h.find("Rotation Speed");
    ASSERT_NE(row, nullptr);
    const auto [x, y] = ui::testing::centre(row->children[1]);
    h.press(x, y);
    // The harness's frames hand posted messages to the core state: the
    // queue is looked at between the events instead.
    for (int step = 1; step <= 8; ++step) {
      // Eight equal steps, 50 units each for a travel of 400, so the drag passes through values
      // that must not be posted.
      h.move(x + r.travel * static_cast<float>(step) / 8.0f, y);
      EXPECT_TRUE(changes_of(posted()).empty()) << "nothing while the drag starts or moves";
    }
    h.release(x + r.travel, y);
    auto messages = posted();
    const auto changes = changes_of(messages);
    ASSERT_EQ(changes.size(), 1u) << r.travel;
    const float* v = tk::message_value<float>(*changes[0]->value);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(*v, r.expected);
    EXPECT_EQ(changes[0]->key, live().camera_control.rotation_speed.stamp());
    for (auto& m : messages) state->handle_message(*m, {});
    EXPECT_FLOAT_EQ(live().camera_control.rotation_speed.get(), r.expected);
    h.tap(1, 1);
    h.settle();
  }
}

// The preferred languages are tried in order: with "fr" and "ja" the first has no table and "ja"
// is taken. A list without a match, or an empty one, ends at "en".
TEST_F(SettingsPages, LanguageSystemTakesTheFirstPreferredLanguageTheTablesHave) {
  struct Row {
    std::vector<std::string> preferred;
    const char* locale;
  } rows[] = {{{"zh", "en"}, "zh"}, {{"fr", "ja"}, "ja"}, {{"de"}, "en"}, {{}, "en"}};
  for (const Row& r : rows) {
    *languages = r.preferred;
    open(0);
    // Puts the setting on a fixed language first, so that picking the system option below is a
    // real change in each round and not a repeat of the last one.
    pick("Language", "English");
    ASSERT_EQ(*application::i18n::current_locale(), "en");
    show();
    pick("Language", application::i18n::tr("settings.system.language_system"));
    EXPECT_EQ(live().system.language.get(), as::Language::System);
    EXPECT_EQ(*application::i18n::current_locale(), r.locale) << r.locale;
    // The page follows the language from the next frame on.
    EXPECT_EQ(page_titles().front(), application::i18n::tr("settings.system.view_name"));
    // Rows are found by their translated label, so the next round's search for "Language" needs
    // English back.
    application::i18n::set_current_locale("en");
    h.tap(1, 1);
    h.settle();
  }
}

// Deleting the file turns a write into something visible: if it is back afterwards, something was
// saved. "Dark" is the option already in force, so its message must leave the file missing.
TEST_F(SettingsPages, PickingTheCurrentOptionPostsButWritesNothing) {
  open(1);
  ASSERT_TRUE(fs::exists(settings_file()));
  fs::remove(settings_file());
  ASSERT_TRUE(tap_option("Theme", "Dark"));
  auto messages = posted();
  EXPECT_EQ(changes_of(messages).size(), 1u) << "the current option posts too";
  for (auto& m : messages) state->handle_message(*m, {});
  EXPECT_FALSE(fs::exists(settings_file())) << "an unchanged value writes nothing";
  // The counterpart: a changed value does bring the file back, which shows that its absence above
  // came from the unchanged value and not from a failing save.
  pick("Theme", "Light");
  EXPECT_TRUE(fs::exists(settings_file()));
  EXPECT_NE(file_text().find("theme_variant = \"Light\""), std::string::npos);
}

TEST_F(SettingsPages, AFolderThatCannotBeWrittenIsToldOnceAndTheChangesStillApply) {
  open(1);
  // Counted from here, so notices raised earlier do not disturb the result.
  const std::size_t before = notices().size();
  // A configuration folder that is gone refuses every write (whoever runs
  // the test, the superuser too).
  fs::remove_all(settings_file().parent_path());
  pick("Theme", "Light");
  EXPECT_EQ(live().theme.theme_variant.get(), as::ThemeVariant::Light) << "the value stays in memory";
  ASSERT_EQ(notices().size(), before + 1);
  EXPECT_EQ(notices().back(), core::i18n::translate_key("notification.settings.not_saved"));
  // The second and third failed saves: both values still apply, and the count must stay at one
  // above the start.
  pick("Spacing", "Compact");
  EXPECT_EQ(live().theme.theme_spacing.get(), as::ThemeSpacing::Compact);
  pick("Theme", "System");
  EXPECT_EQ(notices().size(), before + 1) << "told once per run";
  EXPECT_FALSE(fs::exists(settings_file()));
}

}  // namespace
}  // namespace ui::panels::settings
