// The tools' paint-colour list and the copies of a tool blit slot's canvases.

#include <gtest/gtest.h>

#include <vector>

#include "core/model/domain.hpp"
#include "core/state/viewport/tool/paint_colors.hpp"

namespace core::state::viewport {
namespace {

using model::CanvasFormat;
using model::Domain;
using model::DomainUsage;
using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::PixelKind;

void set_primary(Domain& domain, Color c) {
  domain.paint_color.borrow_mut()->primary = application::tracked::Tracked(mathlib::color::PickedColor(c));
}

TEST(PaintColorList, OneColourPerTargetInTargetOrder) {
  model::DomainContainer domains;
  for (int i = 0; i < 3; ++i) domains.custom.push_back(Domain::make("Colour", CanvasFormat::ByteColor, DomainUsage::Color));
  set_primary(domains.mask, {0.5f, 0.5f, 0.5f, 1.0f});
  set_primary(domains.custom[1], {0.25f, 0.5f, 0.0f, 0.5f});

  struct Row {
    const char* name;
    std::vector<std::size_t> targets;
    std::vector<Color> colors;
  };
  const Color white{1, 1, 1, 1};
  const Row rows[] = {
      {"none", {}, {}},
      {"mask and a custom domain", {0, 2}, {{0.5f, 0.5f, 0.5f, 1.0f}, {0.25f, 0.5f, 0.0f, 0.5f}}},
      // Custom domain 5 of 3: transparent black, no failure.
      {"past the domains", {6, 1}, {{0, 0, 0, 0}, white}},
      {"more than two targets", {1, 1, 3, 0, 2}, {white, white, white, {0.5f, 0.5f, 0.5f, 1.0f}, {0.25f, 0.5f, 0.0f, 0.5f}}},
  };
  for (const Row& r : rows) EXPECT_EQ(paint_color_list(r.targets, domains), r.colors) << r.name;
}

CanvasStorage filled(PixelKind kind, std::int32_t w, std::int32_t h, Color c) {
  CanvasStorage s = *model::layer::Canvas::create(kind, w, h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) s.set_pixel(x, y, c);
  return s;
}

TEST(SlotCanvases, CopiesAreDeepAndFollowTheFlag) {
  tool::ToolBlitSlot slot;
  slot.domain_canvases.canvases = {filled(PixelKind::R8, 3, 2, {0.4f, 0, 0, 1}),
                                   filled(PixelKind::Rgba32F, 2, 2, {0.1f, 0.2f, 0.3f, 0.4f})};

  std::vector<CanvasStorage> out = {filled(PixelKind::Rgba8, 1, 1, {1, 1, 1, 1})};
  copy_slot_canvases(out, nullptr);
  EXPECT_EQ(out.size(), 1u) << "no slot: unchanged";
  copy_slot_canvases(out, &slot);
  ASSERT_EQ(out, slot.domain_canvases.canvases);
  // A deep copy: changing the copy leaves the slot alone.
  out[0].set_pixel(0, 0, {1, 0, 0, 1});
  EXPECT_NE(out[0], slot.domain_canvases.canvases[0]);

  // An R8 canvas without pixels copies as the same number of empty pages.
  const CanvasStorage empty = *model::layer::Canvas::create(PixelKind::R8, 0, 5);
  const std::vector<CanvasStorage> source = {empty};
  set_slot_canvases(source, slot, false);
  EXPECT_EQ(slot.domain_canvases.canvases.size(), 2u) << "flag cleared: untouched";
  set_slot_canvases({}, slot, false);
  EXPECT_EQ(slot.domain_canvases.canvases.size(), 2u) << "flag cleared: untouched, even when empty";
  set_slot_canvases(source, slot, true);
  ASSERT_EQ(slot.domain_canvases.canvases.size(), 1u);
  EXPECT_EQ(slot.domain_canvases.canvases[0].page_count(), empty.page_count());
  EXPECT_EQ(slot.domain_canvases.canvases[0].pixel_count(), 0u);
  EXPECT_EQ(slot.domain_canvases.canvases[0].kind(), PixelKind::R8);
}

}  // namespace
}  // namespace core::state::viewport
