/*
 * Checks how the list of tool blit slots is resized, how a slot's pixel records are looked up, and
 * how a layer's domain storages are copied into a slot's canvases. The sampling tests build a slot
 * whose pixels carry a triangle and a UV, run the sampler over it, then read the canvases back.
 * Storage i of the layer fills canvas i of the slot, so both lists must keep the same order, with
 * the mask at index 0.
 */
#include "core/state/tool/tool_blit_slot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using model::layer::CanvasLayer;
using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::DomainStorage;
using model::layer::PixelKind;

TEST(ToolBlitSlots, ResizeAppendsFreshSlotsAndDropsFromTheEnd) {
  std::vector<ToolBlitSlot> slots;
  resize_tool_blit_slots(slots, 2, {640, 480});
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[1].resolution, (mathlib::IVec2{640, 480}));
  EXPECT_EQ(slots[1].view, mathlib::Mat4::identity());
  EXPECT_EQ(slots[1].layer_resolution, (mathlib::UVec2{0, 0}));
  EXPECT_TRUE(slots[1].pixels.empty());
  // Marks slot 0 so that the later resizes can show it survives; the {8, 8} passed next reaches
  // only the appended slots.
  slots[0].pixels.resize(3);
  slots[0].eye = {1, 2, 3};
  resize_tool_blit_slots(slots, 4, {8, 8});
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[0].pixels.size(), 3u);  // kept as it was
  EXPECT_EQ(slots[0].resolution, (mathlib::IVec2{640, 480}));
  EXPECT_EQ(slots[3].resolution, (mathlib::IVec2{8, 8}));
  resize_tool_blit_slots(slots, 1, {8, 8});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].eye, (mathlib::Vec3{1, 2, 3}));
}

TEST(ToolBlitSlots, PixelLookupStopsAtTheRightEdge) {
  ToolBlitSlot slot;
  slot.resolution = {2, 2};
  slot.pixels.resize(4);
  slot.pixels[2].triangle = 9;
  // Records are stored row by row: (0, 1) is at 0 + 1 * 2 = 2. By the same sum (2, 0) would also
  // give 2, so x needs its own bound check.
  EXPECT_EQ(slot.pixel_at(0, 1), &slot.pixels[2]);
  EXPECT_EQ(slot.pixel_at(2, 0), nullptr);  // not pixel (0, 1)
  EXPECT_EQ(slot.pixel_at(-1, 1), nullptr);
  EXPECT_EQ(slot.pixel_at(0, 2), nullptr);
  slot.pixels.resize(3);  // records shorter than the resolution says
  // (1, 1) lies inside the 2 x 2 resolution, but its index 3 is past the three records left.
  EXPECT_EQ(slot.pixel_at(1, 1), nullptr);
}

// A slot of `uvs.size()` x 1 pixels, each on triangle 0 at that UV (or none
// where the UV is NaN), with one canvas per kind.
ToolBlitSlot slot_over(const std::vector<mathlib::Vec2>& uvs, std::vector<PixelKind> kinds) {
  ToolBlitSlot slot;
  slot.resolution = {static_cast<int>(uvs.size()), 1};
  for (mathlib::Vec2 uv : uvs) {
    ToolBlitPixel p;
    // False only for NaN, which never equals itself; such a pixel keeps the default record, which
    // counts as showing no triangle.
    if (uv.x == uv.x) {
      p.triangle = 0;
      p.uv = uv;
    }
    slot.pixels.push_back(p);
  }
  for (PixelKind k : kinds) slot.domain_canvases.canvases.push_back(fixture::canvas(k, slot.resolution.x, 1));
  return slot;
}

TEST(ToolBlitSlots, SamplingPicksTheNearestLayerTexelWithRepeatingUvs) {
  // A 4 x 2 Rgba32F layer canvas whose texel (x, y) is (x, y, 0, 1).
  CanvasStorage canvas = fixture::canvas(PixelKind::Rgba32F, 4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) canvas.set_pixel(x, y, {float(x), float(y), 0, 1});
  CanvasLayer layer;
  layer.resolution = {4, 2};
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(canvas)),
                           DomainStorage::disabled(), DomainStorage::constant({0.1f, 0.2f, 0.3f, 0.4f})};
  struct Row {
    std::string name;
    mathlib::Vec2 uv;
    int x, y;
  };
  // The expected texels agree with wrapping the UV, rounding u * size - 0.5 and clamping to the
  // canvas. For u = -0.25 at width 4: 0.75 * 4 - 0.5 = 2.5, which rounds to 3. For u = 0.25: 0.5
  // rounds to 1.
  const Row rows[] = {
      {"texel centre", {0.375f, 0.25f}, 1, 0},
      {"uv 0 is the first texel", {0.0f, 0.0f}, 0, 0},
      {"uv 1 is the last texel", {1.0f, 1.0f}, 3, 1},
      {"any whole number but 0 is the last", {-2.0f, 3.0f}, 3, 1},
      {"-0.25 behaves like 0.75", {-0.25f, -0.25f}, 3, 1},
      {"halfway rounds away from zero", {0.25f, 0.5f}, 1, 1},
  };
  std::vector<mathlib::Vec2> uvs;
  for (const Row& r : rows) uvs.push_back(r.uv);
  uvs.push_back({NAN, NAN});  // no triangle
  // The constant's canvas is Rgba32F, so 0.1 to 0.4 can be compared exactly; 8-bit channels would
  // round them.
  ToolBlitSlot slot = slot_over(uvs, {PixelKind::R8, PixelKind::Rgba32F, PixelKind::Rgba8, PixelKind::Rgba32F});
  sample_layer_into_slot(slot, layer);
  const auto& c = slot.domain_canvases.canvases;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(c[1].get_pixel(i, 0), (Color{float(r.x), float(r.y), 0, 1})) << r.name;
    EXPECT_EQ(c[0].get_pixel(i, 0), (Color{1, 1, 1, 1})) << r.name;  // disabled mask
    EXPECT_EQ(c[2].get_pixel(i, 0), (Color{0, 0, 0, 1})) << r.name;  // disabled custom domain
    EXPECT_EQ(c[3].get_pixel(i, 0), (Color{0.1f, 0.2f, 0.3f, 0.4f})) << r.name;
  }
  // The pixel without a triangle keeps the fresh value, in the mask too.
  const std::size_t none = std::size(rows);
  EXPECT_EQ(c[0].get_pixel(none, 0), (Color{0, 0, 0, 1}));  // R8 zero reads (0, 0, 0, 1)
  EXPECT_EQ(c[1].get_pixel(none, 0), (Color{}));
}

TEST(ToolBlitSlots, NothingToSampleWithoutPixelsOrTexels) {
  CanvasLayer layer;
  layer.resolution = {0, 4};
  // A constant needs no texel lookup, so red would show up if the empty layer were sampled after
  // all.
  layer.domain_storages = {DomainStorage::constant({1, 0, 0, 1})};
  ToolBlitSlot slot = slot_over({{0.5f, 0.5f}}, {PixelKind::Rgba8});
  sample_layer_into_slot(slot, layer);
  EXPECT_EQ(slot.domain_canvases.canvases[0].get_pixel(0, 0), (Color{}));
  layer.resolution = {4, 4};
  // The slot still holds one record and a 1 x 1 canvas; only its resolution says there is nothing
  // to fill.
  slot.resolution = {0, 1};
  sample_layer_into_slot(slot, layer);
  EXPECT_EQ(slot.domain_canvases.canvases[0].get_pixel(0, 0), (Color{}));
}

}  // namespace
}  // namespace core::state::tool
