// The colour inspector in the docked view: it fills the compact strip's colour
// popover, and what it edits reaches the paint colour the next stroke paints
// with.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/model/domain.hpp"
#include "mathlib/color/picked_color.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;

using core::model::CanvasFormat;
using core::model::Domain;
using core::model::DomainUsage;
using mathlib::color::Color;
using mathlib::color::PickedColor;

// The fills of the squares the strip's swatch draws, the secondary (under)
// first, the primary (over) second.
std::vector<std::uint32_t> swatch_fills(toolkit::testing::Harness& h) {
  std::vector<std::uint32_t> fills;
  for (const auto& s : h.shapes_of("color_button"))
    if (s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::Rect)) fills.push_back(s.color_primary);
  return fills;
}

// Whether two RGBA8 colours differ by at most one step per channel (the
// swatch truncates its floats to bytes).
bool near_rgba(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
  return true;
}

Color from_bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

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

// A physically based document keeps its paint colour in an Albedo domain:
// the strip shows that colour, not the grey of a document without colour.
TEST_F(ColorPopover, TheStripsSwatchShowsTheAlbedoColourOfAPhysicallyBasedDocument) {
  auto& custom = state->model.domains.custom;
  custom.clear();
  Domain albedo = Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Albedo);
  albedo.edit_enabled = true;
  albedo.paint_color.borrow_mut()->primary.overwrite(PickedColor(from_bytes(0x82, 0x0E, 0xF3)));
  custom.push_back(std::move(albedo));
  custom.push_back(Domain::make("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness));
  custom.push_back(Domain::make("Metallic", CanvasFormat::ByteChannel, DomainUsage::Metalness));
  show();
  const std::vector<std::uint32_t> fills = swatch_fills(h);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_TRUE(near_rgba(fills[1], tk::rgba(0x82, 0x0E, 0xF3, 255))) << std::hex << fills[1];
  EXPECT_TRUE(near_rgba(fills[0], tk::rgba(0, 0, 0, 255))) << std::hex << fills[0];
}

// A colour being dragged is stored phase by phase without a commit, so no
// rebuild follows; the swatch still shows it from the next frame on.
TEST_F(ColorPopover, TheStripsSwatchFollowsTheStoredColourWithoutARebuild) {
  show();
  ASSERT_TRUE(near_rgba(swatch_fills(h).at(1), tk::rgba(255, 255, 255, 255)));
  state->model.domains.custom[0].paint_color.borrow_mut()->primary.overwrite(PickedColor(from_bytes(0x82, 0x0E, 0xF3)));
  h.frame();
  h.frame();
  const std::vector<std::uint32_t> fills = swatch_fills(h);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_TRUE(near_rgba(fills[1], tk::rgba(0x82, 0x0E, 0xF3, 255))) << std::hex << fills[1];
}

}  // namespace
}  // namespace ui
