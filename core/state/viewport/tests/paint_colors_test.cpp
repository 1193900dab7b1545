// The copies of a tool blit slot's canvases.

#include <gtest/gtest.h>

#include <vector>

#include "core/state/viewport/tool/paint_colors.hpp"

namespace core::state::viewport {
namespace {

using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::PixelKind;

// Builds a canvas with one colour in each pixel. The result of create is dereferenced directly, so
// callers must pass a kind and size it accepts.
CanvasStorage filled(PixelKind kind, std::int32_t w, std::int32_t h, Color c) {
  CanvasStorage s = *model::layer::Canvas::create(kind, w, h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) s.set_pixel(x, y, c);
  return s;
}

// Covers both directions: copy_slot_canvases reads the slot into a list, and set_slot_canvases
// writes a list into the slot only when its last argument is true.
TEST(SlotCanvases, CopiesAreDeepAndFollowTheFlag) {
  tool::ToolBlitSlot slot;
  slot.domain_canvases.canvases = {filled(PixelKind::R8, 3, 2, {0.4f, 0, 0, 1}),
                                   filled(PixelKind::Rgba32F, 2, 2, {0.1f, 0.2f, 0.3f, 0.4f})};

  // Starts with one canvas that matches neither of the slot's two, so a call that does nothing and
  // a call that replaces the list give different results.
  std::vector<CanvasStorage> out = {filled(PixelKind::Rgba8, 1, 1, {1, 1, 1, 1})};
  copy_slot_canvases(out, nullptr);
  EXPECT_EQ(out.size(), 1u) << "no slot: unchanged";
  copy_slot_canvases(out, &slot);
  // Equality of the whole list also proves that the old 1 x 1 canvas was replaced and not kept in
  // front of the copies.
  ASSERT_EQ(out, slot.domain_canvases.canvases);
  // A deep copy: changing the copy leaves the slot alone.
  out[0].set_pixel(0, 0, {1, 0, 0, 1});
  EXPECT_NE(out[0], slot.domain_canvases.canvases[0]);

  // An R8 canvas without pixels copies as the same number of empty pages.
  const CanvasStorage empty = *model::layer::Canvas::create(PixelKind::R8, 0, 5);
  const std::vector<CanvasStorage> source = {empty};
  set_slot_canvases(source, slot, false);
  EXPECT_EQ(slot.domain_canvases.canvases.size(), 2u) << "flag cleared: untouched";
  // An empty source could be mistaken for a request to clear the slot; with the flag false the two
  // canvases must survive.
  set_slot_canvases({}, slot, false);
  EXPECT_EQ(slot.domain_canvases.canvases.size(), 2u) << "flag cleared: untouched, even when empty";
  // With the flag true the list is replaced as a whole, so the count drops from 2 to 1.
  set_slot_canvases(source, slot, true);
  ASSERT_EQ(slot.domain_canvases.canvases.size(), 1u);
  EXPECT_EQ(slot.domain_canvases.canvases[0].page_count(), empty.page_count());
  EXPECT_EQ(slot.domain_canvases.canvases[0].pixel_count(), 0u);
  EXPECT_EQ(slot.domain_canvases.canvases[0].kind(), PixelKind::R8);
}

}  // namespace
}  // namespace core::state::viewport
