#pragma once

#include <cstdint>
#include <span>

#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "mathlib/vec.hpp"

// Whether a tool may touch a triangle at all: the yes-or-no side of the
// influence settings (selection, the polygon, UV island or element under the
// pointer when the stroke began, coplanar with it, facing like it, facing a
// view). The soft, per-texel side is `Influence::weight_at`.
namespace core::state::tool {

/// Fills `influence`'s initial triangles and normals with one entry per
/// view: what the view's pick records hold under the pointer (`pointer` in
/// viewport pixels, rounded half away from zero, negative as 0), or nothing
/// when the pixel lies outside the view's records (a column at or past the
/// width is outside, never the next row's pixel) or shows no surface. The
/// previous capture is replaced. Main thread, when a stroke or tool drag
/// begins.
void capture_initial_targets(SurfaceInfluenceProvider& influence, std::span<const ToolBlitSlot> views,
                             const SurfaceView& surface, mathlib::Vec2 pointer);

struct ToolTargetFilter {
  /// Whether source triangle `triangle` may be painted: every test that is
  /// switched on must pass, in this order: selected; one of the initial
  /// triangles; in the UV island, then the connected element, of one of
  /// them; within cos = 0.999 of coplanar with one of them; facing within
  /// 90 degrees of a captured normal; facing one of the views. With nothing
  /// captured the tests that need a capture reject every triangle. Reads
  /// only; main thread and the job pool.
  static bool accepts_triangle(const SurfaceInfluenceProvider& influence, const PaintContext& context,
                               const SurfaceView& surface, std::uint64_t triangle);
};

}  // namespace core::state::tool
