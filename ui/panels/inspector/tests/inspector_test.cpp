// The inspector shell in the running interface: the bar's buttons open,
// switch and close the inspectors; each inspector's content; the viewport
// inspector's empty slot; the same inspector in both side panels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/layout.hpp"
#include "core/state/settings/settings.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "ui/tests/ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using editor::InspectorKind;
using testing::contains;
using testing::count_ids;

// Drives the bar through the running interface. Lookups and taps work on what was last shown, so
// click() shows before the tap and again after deliver(), which lets the checks that follow see
// the changed state.
class InspectorShell : public testing::InterfaceTest {
 protected:
  InspectorShell() { state->editor.initial_setup.reset(); }

  // Clicks a bar button and hands what it posted to the core state.
  void click(std::string_view id) {
    show();
    // A failed assertion here leaves only this helper: nothing is delivered, and the calling test
    // carries on.
    ASSERT_TRUE(h.tap_on(id)) << id;
    deliver();
    show();
  }
  // The bar buttons that carry an outline, by id.
  std::vector<std::string> outlined() {
    std::vector<std::string> out;
    for (const char* id : {"Tool", "Layer", "Scene", "View", "Doc"}) {
      const tk::Node* b = h.find(id);
      // One paint callback is enough to count as outlined. A button that is not found is skipped,
      // so it reads as not outlined; the result keeps the order of the list above.
      if (b && !b->paint_callbacks.empty()) out.emplace_back(id);
    }
    return out;
  }
};

// Checks the buttons first with no inspector open, then with Scene open, following its outline
// from the node's style down to the shapes that are drawn.
TEST_F(InspectorShell, TheBarHasFiveFixedButtonsWithTheirIconsAndOutlinesTheOpenOne) {
  show();
  const std::pair<const char*, const char*> buttons[] = {{"Tool", "inspector::tool"},
                                                         {"Layer", "inspector::layer"},
                                                         {"Scene", "inspector::scene"},
                                                         {"View", "inspector::viewport"},
                                                         {"Doc", "inspector::document"}};
  for (const auto& [id, icon] : buttons) {
    const tk::Node* b = h.find(id);
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(testing::size_of(*b), (std::pair{65, 30})) << id;
    // The single child is the icon glyph; the outline does not count here because it is a paint
    // callback.
    ASSERT_EQ(b->children.size(), 1u) << id;
  }
  EXPECT_TRUE(outlined().empty()) << "no inspector open, no outline";

  click("Scene");
  EXPECT_EQ(state->editor.open_inspector, InspectorKind::Scene);
  EXPECT_EQ(outlined(), std::vector<std::string>{"Scene"});
  // The outline: transparent inside a 2-pixel accent border.
  const auto* outline = dynamic_cast<const toolkit::widget::NodeBackground*>(h.find("Scene")->paint_callbacks[0].get());
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->style.fill, 0u);
  EXPECT_EQ(outline->style.border, state->theme()->accent);
  // Style lengths are in units of 256 to the pixel, so 512 is the 2-pixel border that the drawn
  // shape reports below.
  EXPECT_EQ(outline->style.border_width, 512);
  // Its corners are 2 pixels round, not the theme's boxes' 5: the drawn
  // outline says so in device pixels (scale 1).
  EXPECT_EQ(outline->style.radius, 2 * tk::kLuPixel);
  int outlines = 0;
  for (const toolkit::draw::Shape& s : h.shapes_of("Scene")) {
    // The button may draw other shapes as well, so only rectangles whose secondary colour is the
    // accent are taken as outlines, and exactly one is expected.
    if (s.type != static_cast<std::uint8_t>(toolkit::draw::ShapeType::Rect) || s.color_secondary != state->theme()->accent)
      continue;
    ++outlines;
    EXPECT_EQ(s.style_geom[0], 2) << "radius";
    EXPECT_EQ(s.style_geom[1], 2) << "border width";
  }
  EXPECT_EQ(outlines, 1);
  // The outline must not change the layout: the open button and its neighbours keep their size.
  for (const auto& [id, icon] : buttons) EXPECT_EQ(testing::size_of(*h.find(id)), (std::pair{65, 30})) << "open: " << id;
}

// The steps share one state and depend on their order. Layer then Scene switches with a single
// click, while the second Scene in a row hits the open inspector and closes it; Tool is closed the
// same way at the end.
TEST_F(InspectorShell, ClickingSwitchesInOneClickAndTheOpenButtonCloses) {
  struct Step {
    const char* click;
    InspectorKind open;
    const char* content;  // the inspector id shown, or null
  } steps[] = {
      {"Layer", InspectorKind::Layer, "layer_inspector"},
      {"Scene", InspectorKind::Scene, "scene_inspector"},
      {"Scene", InspectorKind::None, nullptr},
      {"Doc", InspectorKind::Document, "document_inspector"},
      {"View", InspectorKind::Viewport, "viewport_inspector"},
      {"Tool", InspectorKind::Tool, "tool_inspector"},
      {"Tool", InspectorKind::None, nullptr},
  };
  for (const Step& s : steps) {
    click(s.click);
    EXPECT_EQ(state->editor.open_inspector, s.open) << s.click;
    for (const char* id : {"layer_inspector", "scene_inspector", "document_inspector", "viewport_inspector",
                           "tool_inspector"}) {
      // With null content the right side is false for each id, so all five inspectors must be
      // absent; otherwise just the named one may be present. The std::string makes this a
      // comparison of text rather than of pointers.
      EXPECT_EQ(h.find(id) != nullptr, s.content && std::string(id) == s.content) << s.click << " " << id;
    }
    // Closed, the bar stands over the compact tool strip.
    EXPECT_EQ(h.find("tool_gallery") != nullptr, s.content == nullptr) << s.click;
  }
}

TEST_F(InspectorShell, TheToolTabIsTheColourInspectorTheGalleryAndTheToolSettings) {
  state->editor.open_inspector = InspectorKind::Tool;
  state->editor.tools.selected.reset();  // no settings to show
  show();
  const tk::Node* tab = h.find("tool_inspector");
  ASSERT_NE(tab, nullptr);
  const tk::Node* column = tab;
  ASSERT_EQ(column->children.size(), 4u) << "colour inspector, separator, gallery, separator";
  // Index 2 is the gallery, after the colour inspector and the first separator.
  EXPECT_TRUE(contains(column->children[2], "tool_resource_gallery_scroll_container"));
  const tk::Node* gallery = h.find("tool_resource_gallery_scroll_container");
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(testing::size_of(*gallery).second, 120);
}

TEST_F(InspectorShell, ASinglePanelLayoutOffersTheAddPanelSlot) {
  auto& layout = state->model.layout;
  // The later count of two panels only shows that the split added one if the layout starts with
  // one.
  ASSERT_EQ(layout.panels.size(), 1u);
  layout.distribution = core::model::PanelDistribution::Single;
  state->editor.open_inspector = InspectorKind::Viewport;
  show();
  const tk::Node* slot = h.find("empty_panel_slot_section");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(testing::size_of(*slot).second, 150);
  EXPECT_EQ(h.find("viewport_inspector")->children.size(), 2u) << "the panel's inspector, then the slot";

  // Its button posts the split, which gives the layout its second panel.
  const tk::Node* button = &slot->children[0];
  const auto [x, y] = testing::centre(*button);
  h.tap(x, y);
  deliver();
  show();
  EXPECT_EQ(layout.distribution, core::model::PanelDistribution::Split);
  EXPECT_EQ(layout.panels.size(), 2u);
  EXPECT_EQ(h.find("empty_panel_slot_section"), nullptr);
  EXPECT_EQ(h.find("viewport_inspector")->children.size(), 2u) << "two panel inspectors";

  // No panel at all: only the slot.
  layout.panels.clear();
  // The tap above left the layout split, and a split layout has no empty slot, so the distribution
  // has to go back to Single.
  layout.distribution = core::model::PanelDistribution::Single;
  show();
  ASSERT_NE(h.find("viewport_inspector"), nullptr);
  EXPECT_EQ(h.find("viewport_inspector")->children.size(), 1u);
  EXPECT_NE(h.find("empty_panel_slot_section"), nullptr);
}

TEST_F(InspectorShell, TheFixedLayerInspectorAndTheOpenOneShowTheSameStack) {
  state->settings.settings->borrow_mut()->interface.fixed_inspector.overwrite(core::state::settings::FixedInspector::Layer);
  state->editor.open_inspector = InspectorKind::Layer;
  show();
  ASSERT_NE(h.find("fixed_inspector_panel"), nullptr);
  // Both side panels use the same id, so finding it once would not prove that both are there; the
  // ids in the whole tree are counted instead.
  EXPECT_EQ(count_ids(*h.app().layers().front().root, "layer_inspector"), 2);
}

}  // namespace
}  // namespace ui
