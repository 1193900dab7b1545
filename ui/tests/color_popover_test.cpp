// The colour inspector in the docked view: it fills the compact strip's colour
// popover, and what it edits reaches the paint colour the next stroke paints
// with.

#include <gtest/gtest.h>

#include "core/model/domain.hpp"
#include "mathlib/color/picked_color.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;

using core::model::CanvasFormat;
using core::model::Domain;
using core::model::DomainUsage;

class ColorPopover : public testing::InterfaceTest {
 protected:
  ColorPopover() {
    state->editor.initial_setup.reset();
    state->model.domains.mask.edit_enabled = false;
    Domain colour = Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    colour.edit_enabled = true;
    state->model.domains.custom.push_back(std::move(colour));
  }
};

TEST_F(ColorPopover, TheStripsSwatchOpensTheColourInspectorOverTheEditableDomain) {
  show();
  ASSERT_TRUE(h.tap_on("color_button"));
  h.settle();
  ASSERT_NE(h.find("main_color_picker"), nullptr) << "the full picker for the one editable colour domain";
  // A tap in the chart's ring layout square sets saturation and value; the
  // state stores them in the domain's primary colour.
  const tk::Node* chart = h.find("main_color_picker");
  const float x = (chart->layout.absolute.x + chart->layout.size.x / 2) / 256.0f;
  const float y = (chart->layout.absolute.y + chart->layout.size.y / 2) / 256.0f;
  h.tap(x, y);
  deliver();
  const mathlib::color::PickedColor& stored = state->model.domains.custom[0].paint_color.borrow()->primary.get();
  EXPECT_NEAR(stored.hsv.y, 0.5f, 0.01f);
  EXPECT_NEAR(stored.hsv.z, 0.5f, 0.01f);
}

}  // namespace
}  // namespace ui
