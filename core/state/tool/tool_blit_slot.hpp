#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/model/dirty_region.hpp"
#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "mathlib/vec.hpp"

// What a screen-space tool works on, per symmetry instance of a viewport's
// view (a "view": its index is the view index of a dab): the camera that
// produced it, one pick record per screen pixel saying which surface texel
// lies under the pixel, and one screen-sized canvas per paint domain that
// starts as the active layer seen through those pixels. The tool blit fills
// the slots on the GPU (core/state/viewport); tools, the brush and the
// display blit read them. Main thread, except for the parallel sampling.
namespace core::state::tool {

using mathlib::IVec2;
using mathlib::Mat4;
using mathlib::UVec2;
using mathlib::Vec2;
using mathlib::Vec3;

/// One screen pixel's pick record.
struct ToolBlitPixel {
  /// The triangle value of a pixel where no surface is seen.
  static constexpr std::uint32_t kNoTriangle = 0xFFFFFFFFu;

  /// Weights of corners 0 and 1 of the triangle at the pixel centre (corner
  /// 2 has 1 minus both).
  Vec2 barycentric;
  /// UV of the centre of the active layer's texel under the pixel.
  Vec2 uv;
  /// The triangle, in the order of the surface's vertex buffer (its source
  /// triangles); `kNoTriangle` for none, and then every other field is 0.
  std::uint32_t triangle = kNoTriangle;
  /// World position of the surface point at that texel centre.
  Vec3 position;

  bool has_triangle() const { return triangle != kNoTriangle; }
  friend bool operator==(const ToolBlitPixel&, const ToolBlitPixel&) = default;
};

/// One symmetry instance of a viewport's view.
struct ToolBlitSlot {
  /// The symmetry transform of the instance (identity for slot 0).
  Mat4 instance;
  /// The instance camera's view matrix.
  Mat4 view;
  /// Its projection, flipped horizontally for a mirroring instance.
  Mat4 projection;
  /// The viewport's render size at the last run, pixels.
  IVec2 resolution;
  /// The active layer's size at the last run, texels.
  UVec2 layer_resolution;
  /// resolution.x x resolution.y records, row by row from the top.
  std::vector<ToolBlitPixel> pixels;
  /// One canvas of `resolution` per domain index (0 the mask domain, k the
  /// custom domain k - 1) in that domain's format. Laid over the layer by
  /// the display blit as an override entry, in the domains marked painted
  /// (`mark_painted_domains`).
  model::layer::OverrideCanvases domain_canvases;
  /// The pixels the preview passes drew into `domain_canvases` since the
  /// preview tools last saved or put back the canvases: all that differs
  /// from the saved copy, and all that putting it back must restore.
  model::DirtyRegion preview_drawn;
  /// The instance camera's position.
  Vec3 eye;

  /// The record of pixel (x, y), or null outside the slot: a column at or
  /// past the width is outside, never the next row's pixel.
  const ToolBlitPixel* pixel_at(std::int64_t x, std::int64_t y) const;
};

/// The texel index along a side of `size` texels (at least 1) for texture
/// coordinate `c` (the centre of the texel under a pixel): c wrapped into
/// [0, 1), where a whole number other than 0 counts as 1 (the last texel),
/// then round(size t - 0.5) with halves away from zero, within the side.
std::uint64_t nearest_texel(float c, std::uint32_t size);

/// Brings the viewport's slot list to `count` slots: new slots get identity
/// matrices, `size` as their resolution, layer resolution (0, 0), no pixels,
/// no canvases and eye (0, 0, 0); surplus slots go from the end; the others
/// stay as they are.
void resize_tool_blit_slots(std::vector<ToolBlitSlot>& slots, std::size_t count, IVec2 size);

/// Fills every domain canvas of `slot` from `layer`: each pixel with a
/// triangle takes the layer's value for that domain at the texel nearest its
/// UV (UVs repeat; a whole non-zero UV picks the last texel, 0 the first): a
/// canvas texel (outside the canvas: transparent black), a constant colour,
/// or for a disabled storage (1, 1, 1, 1) in the mask canvas and (0, 0, 0, 1)
/// in the others; pixels without a triangle keep their value. Written by the
/// canvases' `set_pixel` rules. A layer without texels samples nothing. A
/// layer with fewer storages than the slot has canvases is a broken
/// invariant (the editor keeps one storage per domain): the program ends.
/// Runs on the parallel job pool, one domain after the other, each pixel
/// writing only its own canvas texel; the caller waits. The layer is only
/// read.
void sample_layer_into_slot(ToolBlitSlot& slot, const model::layer::CanvasLayer& layer);

/// Marks domains `domains` (domain indices) as painted by a tool's preview
/// in `slot`'s canvases: the display shows those domains from the canvases,
/// every other one from the layer as the document holds it. The marks stay
/// until the slot gets fresh canvases.
void mark_painted_domains(ToolBlitSlot& slot, std::span<const std::uint64_t> domains);

}  // namespace core::state::tool
