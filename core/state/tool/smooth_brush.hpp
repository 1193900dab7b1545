#pragma once

#include <cstdint>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/modules/stabilizer.hpp"
#include "mathlib/camera/viewport.hpp"

// The smooth brush: for every dab it blurs the viewport's screen image of
// the layer (the preview canvases of the dab's view, which hold the layer
// as it looks per pixel) with a Gaussian of a radius in screen pixels, then
// every layer texel under the dab takes the blurred colour at its own
// screen position, mixed with its old colour by the brush weight. Pixels
// that are neighbours on screen are neighbours for the blur whatever their
// UV layout; background pixels take no part. Main thread; the texels run
// on the job pool.
namespace core::state::tool {

struct SmoothBrushTool;
struct ToolBlitSlot;
struct ToolContext;

/// Blurs `rect` of `canvas` (a preview canvas of `view`, of the view's
/// size) in place with 2r + 1 Gaussian weights exp(-k^2 / (2 s^2)), s = r /
/// 2 + 1/2: horizontally, then vertically, each over covered pixels only
/// (inside the view and showing a triangle), renormalised by the weights
/// used. Uncovered pixels and pixels without covered neighbours keep their
/// value. Finite from finite pixels: a mean past a float's reach is held at
/// the largest float of its sign (`mathlib::color::weighted_mean`). `r` is
/// at most 64 (larger values are cut).
void smooth_blur(const ToolBlitSlot& view, model::layer::CanvasStorage& canvas, mathlib::camera::PixelRect rect,
                 std::uint32_t r);

/// One pointer sample of the smooth brush: stabilised, placed under the
/// pointer in view 0 (radius and flow from the tip or the global values
/// through the pressure curves), spaced into dabs along the stroke and
/// mirrored per symmetry copy; each dab records its triangles' tiles into
/// the tool's recorder, blurs its view's preview canvases over its pixels by
/// ceil(smooth radius x flow) pixels and smooths the texels of its
/// triangles; its pixels are marked dirty. Nothing off the surface (the
/// stroke then starts a new run). Main thread.
void smooth_brush_step(SmoothBrushTool& tool, const ToolContext& context, const PointerSample& sample);

}  // namespace core::state::tool
