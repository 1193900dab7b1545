/*
 * Exercises the settings modal as a whole: its page list, the content of each opening page, the
 * box size and the option each row marks. Tests go through open(), which sets the opening page,
 * redraws and taps the button, and then look nodes up by id in the built tree. Tests that open
 * more than one page tap the backdrop at (1, 1) and settle between rounds, so that the next open()
 * starts with the modal closed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "application/i18n/translation.hpp"
#include "application/settings/system_settings.hpp"
#include "core/state/settings/settings.hpp"
#include "settings_test_support.hpp"
#include "toolkit/core/layer.hpp"

namespace ui::panels::settings {
namespace {

namespace as = application::settings;
namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace cs = core::state::settings;
using testing::changes_of;
using testing::SettingsTest;

class SettingsModal : public SettingsTest {};

TEST_F(SettingsModal, ListsTheSevenPagesInOrderAndShowsTheOneItWasOpenedAt) {
  open(0);
  const tk::Layer* layer = h.layer("settings_modal");
  EXPECT_EQ(layer->placement, 1u);
  ASSERT_TRUE(layer->backdrop.has_value());
  EXPECT_EQ(*layer->backdrop, (tk::Rgba8{0, 0, 0, 127}));
  EXPECT_EQ(page_titles(),
            (std::vector<std::string>{"System", "Theme", "Navigation", "Interface", "Performance", "Tools", "Keymap"}));
  ASSERT_NE(page_list(), nullptr);
  EXPECT_EQ(page_list()->selected(), std::optional<std::size_t>(0));
  EXPECT_NE(h.find("Language"), nullptr) << "the System page";
  const tk::Node* box = h.find("settings_modal_box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ui::testing::size_of(*box), (std::pair<int, int>{600, 400}));

  // The titles follow the language from the next frame on.
  application::i18n::set_current_locale("ja");
  // The titles are read from the built tree, so a redraw has to come between the locale change and
  // the checks.
  show();
  EXPECT_EQ(page_titles().front(), application::i18n::tr("settings.system.view_name"));
  // Guards the check above: had the locale not changed, both sides would read "System" and still
  // agree.
  EXPECT_NE(page_titles().front(), "System");
}

// Pages 0 to 6 must show a row of their own. The pages 7 and 1000 carry a null id and take the
// other branch: the modal still opens at full size with its seven titles, but without page content
// or a highlighted entry.
TEST_F(SettingsModal, EachOpeningPageShowsItsOwnContentAndNoneFromSevenOn) {
  struct Row {
    std::uint64_t page;
    const char* shown;  // the id of a row of that page, or nothing
  } rows[] = {{0, "Tablet API"},          {1, "Spacing"},  {2, "Rotation Speed"}, {3, "Fixed Inspector"},
              {4, "Viewport Quality"},    {5, "Tweak Drag Direction"},          {6, "keymap_editor_flexbox"},
              {7, nullptr},               {1000, nullptr}};
  for (const Row& r : rows) {
    open(r.page);
    if (r.shown) {
      EXPECT_NE(h.find(r.shown), nullptr) << r.page;
      EXPECT_EQ(page_list()->selected(), std::optional<std::size_t>(r.page));
    } else {
      EXPECT_EQ(h.find("settings_page"), nullptr) << r.page << ": no page content";
      EXPECT_EQ(page_list()->selected(), std::nullopt) << r.page << ": no row highlighted";
      EXPECT_EQ(page_titles().size(), 7u);
    }
    const tk::Node* box = h.find("settings_modal_box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ui::testing::size_of(*box), (std::pair<int, int>{600, 400})) << r.page;
    // The point (1, 1) lies outside the centre box, on the backdrop. Closing here is also what
    // lets the next round open at a different page.
    h.tap(1, 1);
    h.settle();
    ASSERT_EQ(h.layer("settings_modal"), nullptr) << "a press on the backdrop closes the modal";
  }
}

TEST_F(SettingsModal, TheChosenPageSurvivesRebuildsUntilTheModalCloses) {
  open(0);
  ASSERT_TRUE(tap_option("settings_page_list", "Theme"));
  for (int i = 0; i < 3; ++i) {
    // Each redraw builds the opener with page 0 again, so this catches a rebuild that falls back
    // to the opening page instead of keeping the chosen page 1.
    show();
    EXPECT_NE(h.find("Spacing"), nullptr) << "frame " << i;
    EXPECT_EQ(h.find("Language"), nullptr);
    EXPECT_EQ(page_list()->selected(), std::optional<std::size_t>(1));
  }
  // A change made on the page rebuilds everything; the page stays.
  pick("Spacing", "Spacious");
  EXPECT_EQ(live().theme.theme_spacing.get(), as::ThemeSpacing::Spacious);
  EXPECT_NE(h.find("Spacing"), nullptr);

  h.tap(1, 1);
  h.settle();
  open(0);
  EXPECT_NE(h.find("Language"), nullptr) << "opened again: at the caller's page, not the last one shown";
}

// The expected number is the option's place in its list, not its enum value. "Tablet API" shows
// the difference: place 0 is Windows Ink, whose value is 1.
TEST_F(SettingsModal, OnFirstStartThePagesMarkTheDefaults) {
  struct Row {
    std::uint64_t page;
    const char* row;
    std::size_t marked;  // index of the marked option
  } rows[] = {{0, "Language", 0},       {0, "Layout", 0},           {0, "Tablet API", 0},
              {1, "Theme", 0},          {1, "Spacing", 1},          {2, "Control Keymap", 0},
              {2, "Movement", 0},       {3, "Inspector Bar Side", 0}, {3, "Fixed Inspector", 0},
              {4, "Priority", 0},       {4, "Viewport Quality", 0}, {5, "Radius/Flow Tweaking Start", 0},
              {5, "Tweak Drag Direction", 0}};
  for (const Row& r : rows) {
    open(r.page);
    const tk::Node* row = h.find(r.row);
    ASSERT_NE(row, nullptr) << r.row;
    // The selector is the row's second child.
    ASSERT_GE(row->children.size(), 2u) << r.row;
    const tk::Widget* w = row->children[1].widget.get();
    // Stays empty when none of the casts below matches, so a row with an unlisted option type
    // fails the comparison instead of passing unnoticed. A new row in the table needs a cast for
    // its type.
    std::optional<std::size_t> marked;
    // Selector is a template over the option's value type, so a cast to another instantiation
    // gives null and leaves the result alone.
    if (auto* s = dynamic_cast<const tw::Selector<as::Language>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<as::LayoutHandedness>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<as::TabletApi>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<as::ThemeVariant>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<as::ThemeSpacing>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<application::tracked::KeymapPreset>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<application::tracked::CameraMovement>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<cs::InspectorBarSide>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<cs::FixedInspector>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<cs::OptimizationTarget>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<cs::ViewportScale>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<cs::ModalControlBehavior>*>(w)) marked = s->selected();
    if (auto* s = dynamic_cast<const tw::Selector<cs::ModalTweakDirection>*>(w)) marked = s->selected();
    EXPECT_EQ(marked, std::optional<std::size_t>(r.marked)) << r.row;
    h.tap(1, 1);
    h.settle();
  }
}

}  // namespace
}  // namespace ui::panels::settings
