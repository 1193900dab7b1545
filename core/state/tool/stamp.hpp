#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/model/dirty_region.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "mathlib/vec.hpp"

// The stamp tool places one image-like dab: anchored where the gesture
// began, sized and turned by dragging away from the anchor. Placement turns
// the pointer into a dab sample; the preview draws a dab into view 0's
// preview canvases while the gesture lasts (the decal shares it). The dab is
// committed at release by the tool commit. Main thread; the preview's
// pixels run on the job pool.
namespace core::state::tool {

struct BrushFalloff;
struct PaintContext;
struct SurfaceInfluenceProvider;
struct SurfacePaintKernel;
struct StampTool;
struct ToolContext;

/// Where a stamp gesture began: empty until its first placement.
struct StampAnchor {
  bool present = false;
  mathlib::Vec3 position;
  std::optional<mathlib::Vec2> pointer;
  std::optional<mathlib::Vec3> normal;
};

/// The surface point under viewport position (`x`, `y`) in view 0 of the
/// context (the shared bounds-checked pick); none without a view, a paint
/// surface or a surface there.
std::optional<SurfacePoint> tool_surface_point(const ToolContext& context, float x, float y);

/// The stamp's dab for pointer (`x`, `y`): the first placement of a gesture
/// sets the anchor; every placement is centred on the anchor, with the
/// anchor's normal and pointer, its radius the distance from the anchor to
/// the surface point under the pointer and its direction toward that point
/// (none within 1e-6); flow 1, copy 0, seed 0, the targets' paint colours.
/// None with nothing under the pointer. Main thread.
std::optional<DabSample> stamp_place(StampAnchor& anchor, const ToolContext& context, float x, float y);

/// What a stamp or decal preview paints with.
struct StampPreview {
  const SurfacePaintKernel& kernel;
  const SurfaceInfluenceProvider& influence;
  const BrushFalloff& falloff;
};

/// Draws the symmetry copies `copies` of one dab (copy 0 first) into view
/// 0's preview canvases over the pixels their spheres cover through the
/// context's camera: each pixel shows the copy that weighs it most (one
/// share however many copies reach it, `stamp_preview_pixel`). Marks what it drew dirty and the
/// preview changed. Nothing for a `GpuForward` texture set or without a
/// camera; a copy of radius below 1e-6 draws nothing. Main thread.
void stamp_preview_dab(const StampPreview& tool, const ToolContext& context, std::span<const DabSample> copies);

/// The pixel rectangle the sphere of `dab` covers in the context's viewport
/// through its camera; none without a camera.
std::optional<model::IRect> dab_pixel_rect(const ToolContext& context, const DabSample& dab);

}  // namespace core::state::tool
