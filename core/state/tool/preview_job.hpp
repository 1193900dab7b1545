#pragma once

#include <cstdint>
#include <span>

#include "core/model/dirty_region.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/tool_blit_slot.hpp"

// The viewport preview of a dab: while the worker paints the dab into the
// layer canvases in texture space, the main thread paints it into the
// screen-sized domain canvases of the viewport's first view, from which the
// viewport's picture of a `CpuDeferred` texture set is composed. One job
// per screen pixel; the pixels of a dab are independent (each writes only
// its own texel of each canvas), so columns run in parallel without locks.
namespace core::state::tool {

/// What every pixel of one dab's preview shares. Borrowed for the call;
/// only `view`'s domain canvases are written.
struct PreviewJob {
  const PaintContext& context;
  /// The viewport's first view: its pick records and domain canvases.
  ToolBlitSlot& view;
  const SurfaceView& surface;
  /// Per target, in target order: its domain index (the view's canvas).
  std::span<const std::uint64_t> target_domains;
  const SurfaceInfluenceProvider& influence;
  /// The symmetry copies of the dab, copy 0 first.
  std::span<const BrushDab> dabs;
  const BrushFalloff& falloff;
  const SurfacePaintKernel& kernel;
};

/// Previews the dab at pixel (`column`, `row`): nothing outside the view's
/// records, over background, on a triangle the target filter refuses, or
/// where influence x kernel weight is 0 or less for every copy; otherwise,
/// with the copy that weighs the pixel most (`strongest_copy`: one share
/// however many copies reach it, as the layer takes the dab), for each
/// target with
/// a canvas in the view, the paint kernel's write of that texel (erase or
/// paint with the blend mode, alpha lock, unchanged values not written,
/// dithering by the target's flag). Main thread or one job of
/// `preview_rects`.
void preview_pixel(const PreviewJob& job, std::uint32_t column, std::uint32_t row);

/// Previews the pixels [x0, x1) x [y0, y1) on this thread, column by
/// column, each from y0 down to y1 - 1.
void preview_columns(const PreviewJob& job, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1);

/// Previews every pixel of the union of `rects` (the copies' pixel
/// rectangles) within a `size` viewport once, as `for_each_rect_part`
/// hands the parts over (on the job pool above 2048 pixels), each by
/// `preview_columns`. Returns when all are done.
void preview_rects(const PreviewJob& job, std::span<const model::IRect> rects, mathlib::IVec2 size);

}  // namespace core::state::tool
