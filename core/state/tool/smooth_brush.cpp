/*
 * Smooths layer texels by blurring the screen image of the layer and reading it back at each
 * texel's projected pixel. smooth_brush_step turns a pointer sample into groups of dabs, one group
 * holding the symmetry copies of one spaced dab, and smooth_dab handles the groups in order. The
 * preview canvases are the shared state: smooth_blur writes them and smooth_texel reads them. All
 * blurs of a group therefore finish before its single texel pass begins.
 */
#include "core/state/tool/smooth_brush.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/commit_tools.hpp"
#include "core/state/tool/gradient.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/smooth_smudge_stroke.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/tool/utils/raster_cache.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/color/color_mean.hpp"
#include "support/fatal.hpp"

namespace core::state::tool {
namespace {

using model::layer::Color;

// Bounds the cost of the blur: at 64 each pass reads up to 129 pixels for every pixel it writes.
constexpr std::uint32_t kMaxBlurRadius = 64;

// The weights are not normalised, because the blur divides by the sum of those it actually uses.
// For r = 2, s is 1.5 and the weights are about 0.41, 0.80, 1, 0.80, 0.41.
std::vector<float> gaussian_weights(std::uint32_t r) {
  const float s = 0.5f * static_cast<float>(r) + 0.5f;
  std::vector<float> w(2 * std::size_t{r} + 1);
  for (std::int64_t k = -std::int64_t{r}; k <= std::int64_t{r}; ++k)
    w[static_cast<std::size_t>(k + r)] = std::exp(-static_cast<float>(k * k) / (2.0f * s * s));
  return w;
}

std::uint32_t blur_radius(float smooth_radius_px, float flow) {
  // Rounds up so that a small positive product still blurs: 10 px at flow 0.25 gives 2.5 and a
  // radius of 3.
  const float r = std::ceil(smooth_radius_px * flow);
  // Written as a negation so that NaN also ends as radius 0.
  if (!(r > 0.0f)) return 0;
  // The limit is compared as a float before the cast, since converting an infinite or too large
  // float to an integer is undefined.
  return r >= static_cast<float>(kMaxBlurRadius) ? kMaxBlurRadius : static_cast<std::uint32_t>(r);
}

// What every texel of one dab reads.
struct SmoothPass {
  // The reference members borrow. In particular dab refers to the brush stored beside this pass in
  // smooth_dab, so that storage must not move while the pass is in use.
  const SmoothBrushTool& tool;
  const PaintContext& context;
  const SurfaceView& surface;
  const BrushDab& dab;
  ViewProjection capture;
  const ToolBlitSlot& view;
  std::span<const ToolTarget> targets;
};

// How strongly the dab smooths a texel (kernel x influence); 0 where the
// filter refuses it or it does not project (it keeps its colour).
float smooth_weight(const SmoothPass& pass, const TexelSample& t) {
  if (!ToolTargetFilter::accepts_triangle(pass.tool.influence, pass.context, pass.surface, t.face)) return 0.0f;
  const float wi = Influence::weight_at(pass.tool.influence, pass.context, pass.surface, pass.dab.view_index, t);
  const float wk = BrushKernel::weight_at(pass.tool.stroke.falloff, pass.context.brush_alpha.get(), pass.dab, t);
  const float p = wk * wi;
  // A copy whose view cannot supply a colour must weigh 0 here. Otherwise it could win the texel
  // from a copy that can, and smooth_texel would then leave it unsmoothed.
  if (!(p > 0.0f) || !project_to_viewport(pass.capture, t.position)) return 0.0f;
  return p;
}

// Smooths a texel that `smooth_weight` weighs `p`; whether it took the
// texel (as the triangle pass asks).
bool smooth_texel(const SmoothPass& pass, std::uint16_t column, std::uint16_t row, const TexelSample& t, float p) {
  const std::optional<mathlib::Vec2> pixel = project_to_viewport(pass.capture, t.position);
  if (!pixel) return false;
  // The cast drops the fraction, so a texel projected to (12.7, 5.2) reads pixel (12, 5).
  const auto px = static_cast<std::uint64_t>(pixel->x), py = static_cast<std::uint64_t>(pixel->y);
  const auto& canvases = pass.view.domain_canvases.canvases;
  for (const ToolTarget& target : pass.targets) {
    if (target.domain >= canvases.size()) support::fatal("Index out of bounds");
    const Color b = canvases[static_cast<std::size_t>(target.domain)].get_pixel(px, py);
    Color n = smeared_texel(b, target.canvas->get_pixel(column, row), p, pass.context.alpha_lock);
    // Only negative values are cut, so colour channels above 1 are kept.
    n = {std::max(n.r, 0.0f), std::max(n.g, 0.0f), std::max(n.b, 0.0f), std::max(n.a, 0.0f)};
    target.canvas->set_pixel(column, row, n);
  }
  return !pass.targets.empty();
}

// Smooths the symmetry copies of one dab together: each copy blurs its
// view's pixels under the dab, then a texel takes one share of the dab,
// from the copy that smooths it most.
void smooth_dab(SmoothBrushTool& tool, const ToolContext& context, const SurfaceView& surface,
                std::span<const DabSample> copies) {
  struct Copy {
    std::vector<std::uint32_t> triangles;
    std::optional<BrushDab> brush;
    std::optional<SmoothPass> pass;
  };
  std::vector<Copy> parts;
  // Needed for correctness as well as speed: each pass holds a reference to the brush inside its
  // own element, and a reallocation during the loop would leave it dangling.
  parts.reserve(copies.size());
  for (const DabSample& dab : copies) {
    Copy& part = parts.emplace_back();
    // Recording comes before the texel pass so that the undo step can hold the tiles as they were.
    part.triangles = record_dab_triangles(tool.recorder.get(), tool.influence, context, surface, dab);

    const std::size_t g = dab.view_index;
    ToolBlitSlot* view = g < context.query.views.size() ? &context.query.views[g] : nullptr;
    const mathlib::camera::PixelRect rect = dab_view_rect(context, dab).value_or(mathlib::camera::PixelRect{});
    if (!context.targets.empty()) {
      // The radius follows this dab's flow, so pressure that lowers the flow also narrows the
      // blur.
      const std::uint32_t r = blur_radius(static_cast<float>(*tool.smooth_radius_px), dab.flow);
      if (view && rect.width > 0 && rect.height > 0 && r > 0)
        for (const ToolTarget& target : context.targets)
          if (target.domain < view->domain_canvases.canvases.size())
            smooth_blur(*view, view->domain_canvases.canvases[static_cast<std::size_t>(target.domain)], rect, r);
    }

    part.brush = BrushDab::from_sample(dab, *context.paint_surface);
    if (part.brush && g < context.paint->view_projections.size() && !context.targets.empty()) {
      if (!view) support::fatal("Index out of bounds");
      part.pass.emplace(SmoothPass{tool, *context.paint, surface, *part.brush,
                                   {context.paint->view_projections[g], context.query.size}, *view,
                                   context.targets});
    }
  }
  std::vector<TriangleTexelCopy> works;
  // All copies go into one pass so that overlapping copies do not add up. Two separate passes at
  // weight 0.5 would move a texel 0.75 of the way to the blurred colour instead of 0.5.
  for (const Copy& part : parts)
    if (part.pass)
      works.push_back({part.triangles, [&pass = *part.pass](const TexelSample& t) { return smooth_weight(pass, t); },
                       [&pass = *part.pass](std::uint16_t column, std::uint16_t row, const TexelSample& t, float p) {
                         return smooth_texel(pass, column, row, t, p);
                       }});
  if (!works.empty()) for_each_triangle_texel(works, surface, context.layer_resolution);
  // Copies without a pass are marked too, because their preview canvases may already have been
  // blurred.
  for (const DabSample& dab : copies) mark_dab_dirty(context, dab);
}

}  // namespace

void smooth_blur(const ToolBlitSlot& view, model::layer::CanvasStorage& canvas, mathlib::camera::PixelRect rect,
                 std::uint32_t r) {
  r = std::min(r, kMaxBlurRadius);
  if (rect.width <= 0 || rect.height <= 0) return;
  const std::int64_t w = view.resolution.x, h = view.resolution.y;
  const std::int64_t x0 = rect.x, y0 = rect.y, rw = rect.width, rh = rect.height, ir = r;
  auto covered = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const ToolBlitPixel* p = view.pixel_at(x, y);
    return p && p->has_triangle();
  };
  const std::vector<float> weights = gaussian_weights(r);
  // The vertical pass reads r rows above and below the rect, so the horizontal pass must fill
  // those too. A rect 10 rows high with r = 3 needs 16 buffer rows, starting at y0 - 3.
  const std::int64_t rows = rh + 2 * ir;
  std::vector<Color> buffer(static_cast<std::size_t>(rw * rows));
  // Two one-dimensional passes keep the cost low: at r = 64 they read at most 258 pixels for each
  // result, where a full square window would read 16641.
  for (std::int64_t l = 0; l < rows; ++l) {
    const std::int64_t y = y0 - ir + l;
    if (y < 0 || y >= h) continue;
    for (std::int64_t m = 0; m < rw; ++m) {
      const std::int64_t x = x0 + m;
      // Skipped entries keep their initial value, which is never read because the vertical pass
      // applies the same coverage test.
      if (!covered(x, y)) continue;
      const std::optional<Color> mean = mathlib::color::weighted_mean([&](const auto& add) {
        for (std::int64_t k = -ir; k <= ir; ++k)
          if (covered(x + k, y))
            add(canvas.get_pixel(static_cast<std::uint64_t>(x + k), static_cast<std::uint64_t>(y)),
                weights[static_cast<std::size_t>(k + ir)]);
      });
      if (mean) buffer[static_cast<std::size_t>(l * rw + m)] = *mean;
    }
  }
  for (std::int64_t n = 0; n < rh; ++n) {
    const std::int64_t y = y0 + n;
    if (y < 0 || y >= h) continue;
    for (std::int64_t m = 0; m < rw; ++m) {
      const std::int64_t x = x0 + m;
      if (!covered(x, y)) continue;
      const std::optional<Color> mean = mathlib::color::weighted_mean([&](const auto& add) {
        // View row y + k sits in buffer row n + ir + k, so with ir = 3 the first row's topmost
        // neighbour is buffer row 0.
        for (std::int64_t k = -ir; k <= ir; ++k)
          if (covered(x, y + k))
            add(buffer[static_cast<std::size_t>((n + ir + k) * rw + m)], weights[static_cast<std::size_t>(k + ir)]);
      });
      // Writing in place is possible because this pass reads colours only from the buffer.
      if (mean) canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), *mean);
    }
  }
}

void smooth_brush_step(SmoothBrushTool& tool, const ToolContext& context, const PointerSample& sample) {
  const std::vector<std::vector<DabSample>> dabs = screen_brush_dabs(tool.stroke, context, sample);
  // This return also covers a missing paint surface, for which screen_brush_dabs gives no dabs, so
  // the dereference below relies on it.
  if (dabs.empty()) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  // The order matters, since a later dab mixes into the texels that earlier dabs have already
  // smoothed.
  for (const std::vector<DabSample>& copies : dabs) smooth_dab(tool, context, surface, copies);
}

}  // namespace core::state::tool
