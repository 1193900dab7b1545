/*
 * Smears layer paint by mixing into covered texels the colour that a view's preview canvas holds
 * at their screen position, moved back by the dab's screen motion. A pointer sample becomes dabs,
 * and each dab goes through fixed stages: its copies are prepared and their tiles recorded, the
 * layer is changed for all copies in one pass, then the preview pixels are copied back from the
 * layer. The texel stage reads previews and writes layer canvases, so the order in which texels
 * run does not change what they pick up.
 */
#include "core/state/tool/smudge_brush.hpp"

#include <algorithm>
#include <cmath>

#include "core/model/mesh_surface.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/commit_tools.hpp"
#include "core/state/tool/dab_jitter.hpp"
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
#include "mathlib/color/hsv.hpp"
#include "support/fatal.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::tool {
namespace {

using model::layer::Color;
using mathlib::Vec2;

// The result depends only on `seed` and `k`: the unsigned arithmetic wraps, and the factor 2^-32
// scales the hash to the range 0 to 1. Different `k` values give one dab separate numbers for hue,
// saturation and value.
float smudge_random(std::uint32_t seed, std::uint32_t k) {
  return static_cast<float>(pcg_hash(seed * 747796405u + k)) * 0x1p-32f;
}

// What every texel of one dab reads.
struct SmudgePass {
  const SmudgeBrushTool& tool;
  const PaintContext& context;
  const SurfaceView& surface;
  // Refers to the brush stored in the same `Copy` as the pass, so that copy must not move while
  // the pass is in use.
  const BrushDab& dab;
  ViewProjection capture;
  // Previous minus present screen position. A brush that went from x = 100 to x = 110 gives -10,
  // so a texel seen at x = 50 picks up the colour at x = 40.
  Vec2 displacement;
  const ToolBlitSlot& view;
  std::span<const ToolTarget> targets;
};

// How strongly the dab smudges a texel (kernel x flow x influence); 0 where
// the filter refuses it or it lies on the camera plane, with no place on
// the screen to pick from.
float smudge_weight(const SmudgePass& pass, const TexelSample& t) {
  if (!ToolTargetFilter::accepts_triangle(pass.tool.influence, pass.context, pass.surface, t.face)) return 0.0f;
  const float v = BrushKernel::weight_at(pass.tool.stroke.falloff, pass.context.brush_alpha.get(), pass.dab, t) *
                  pass.dab.flow *
                  Influence::weight_at(pass.tool.influence, pass.context, pass.surface, pass.dab.view_index, t);
  // The negated comparison refuses a NaN weight along with zero and negative ones.
  if (!(v > 0.0f) || !project_to_viewport(pass.capture, t.position)) return 0.0f;
  return v;
}

// Smudges a texel that `smudge_weight` weighs `v`. Whether it took the
// texel (as the triangle pass asks): whether it wrote a target.
bool smudge_texel(const SmudgePass& pass, std::uint16_t column, std::uint16_t row, const TexelSample& t, float v) {
  const std::optional<Vec2> pixel = project_to_viewport(pass.capture, t.position);
  if (!pixel) return false;
  const float fx = pixel->x + pass.displacement.x, fy = pixel->y + pass.displacement.y;
  // Truncates to the pixel that holds the position, so 39.7 reads 39. A negative position becomes
  // 0 before the unsigned cast and reads the first column or row; one past the far edges is left
  // to `contains` below.
  const auto sx = fx > 0.0f ? static_cast<std::uint64_t>(fx) : 0u, sy = fy > 0.0f ? static_cast<std::uint64_t>(fy) : 0u;
  const auto& canvases = pass.view.domain_canvases.canvases;
  bool took = false;
  for (const ToolTarget& target : pass.targets) {
    if (target.domain >= canvases.size()) support::fatal("Index out of bounds");
    const model::layer::CanvasStorage& preview = canvases[static_cast<std::size_t>(target.domain)];
    if (!preview.contains(sx, sy)) continue;
    // The seed is the dab's, not the texel's, so the whole dab shifts its picked colours by the
    // same random amounts instead of adding noise inside it.
    const Color p = smudge_jitter_color(preview.get_pixel(sx, sy), pass.tool.jitter, pass.dab.seed);
    target.canvas->set_pixel(column, row,
                             smeared_texel(p, target.canvas->get_pixel(column, row), v, pass.context.alpha_lock));
    took = true;
  }
  return took;
}

// Copies the layer texel that view 0's pixel (column, row) shows into the
// same pixel of `view`'s preview canvases.
void refresh_preview_pixel(const ToolContext& context, ToolBlitSlot& view, std::uint32_t column, std::uint32_t row) {
  if (context.query.views.empty() || context.targets.empty()) return;
  const ToolBlitPixel* pixel = context.query.views[0].pixel_at(column, row);
  if (!pixel || !pixel->has_triangle()) return;
  // Tested while still signed: a negative size would turn into a huge one in the unsigned casts
  // below.
  const mathlib::IVec2 size = context.layer_resolution;
  if (size.x < 1 || size.y < 1) return;
  const std::uint64_t x = nearest_texel(pixel->uv.x, static_cast<std::uint32_t>(size.x));
  const std::uint64_t y = nearest_texel(pixel->uv.y, static_cast<std::uint32_t>(size.y));
  auto& canvases = view.domain_canvases.canvases;
  for (const ToolTarget& target : context.targets) {
    if (target.domain >= canvases.size()) support::fatal("Index out of bounds");
    if (target.canvas->contains(x, y))
      canvases[static_cast<std::size_t>(target.domain)].set_pixel(column, row, target.canvas->get_pixel(x, y));
  }
}

// Smudges the symmetry copies of one dab together (a texel takes one share
// of the dab, from the copy that smudges it most), then shows each copy's
// pixels from the layer again.
void smudge_dab(SmudgeBrushTool& tool, const ToolContext& context, const SurfaceView& surface,
                std::vector<DabSample> copies) {
  struct Copy {
    const DabSample* sample;
    std::vector<std::uint32_t> triangles;
    ToolBlitSlot* view;
    mathlib::camera::PixelRect rect;
    std::optional<BrushDab> brush;
    std::optional<SmudgePass> pass;
    // Whether the copy's pixels are shown again afterwards.
    bool shown = false;
  };
  std::vector<Copy> parts;
  // The vector must not reallocate, because each pass refers to the brush inside its own element.
  // At most one element is added per sample, so this capacity is enough.
  parts.reserve(copies.size());
  for (DabSample& dab : copies) {
    // Jitter comes first because the triangles, the pixel rectangle and the brush are all derived
    // from the changed dab.
    apply_jitter(tool.jitter, dab);
    if (!dab.previous_position) {
      toolkit::core::print_line(toolkit::core::Stream::Err,
                                "SmudgeBrushTool: Sample has no previous position, skipping.");
      continue;
    }
    Copy& part = parts.emplace_back();
    part.sample = &dab;
    // Runs before any texel of this dab changes, so the recorder is given the layer as it was. It
    // also runs for a copy that ends up without a pass.
    part.triangles = record_dab_triangles(tool.recorder.get(), tool.influence, context, surface, dab);
    const std::size_t g = dab.view_index;
    part.view = g < context.query.views.size() ? &context.query.views[g] : nullptr;
    part.rect = dab_view_rect(context, dab).value_or(mathlib::camera::PixelRect{});
    part.brush = BrushDab::from_sample(dab, *context.paint_surface);
    if (!part.brush || g >= context.paint->view_projections.size()) continue;
    // Set before the projections are tested, so a copy whose centre cannot be projected still has
    // its pixels refreshed and marked dirty, though it smudges nothing.
    part.shown = part.view != nullptr;
    const ViewProjection capture{context.paint->view_projections[g], context.query.size};
    const std::optional<Vec2> now = project_to_viewport(capture, dab.position);
    const std::optional<Vec2> before = project_to_viewport(capture, *dab.previous_position);
    if (now && before && !context.targets.empty()) {
      if (!part.view) support::fatal("Index out of bounds");
      part.pass.emplace(SmudgePass{tool, *context.paint, surface, *part.brush, capture, *before - *now, *part.view,
                                   context.targets});
    }
  }
  std::vector<TriangleTexelCopy> works;
  for (const Copy& part : parts)
    if (part.pass)
      works.push_back({part.triangles, [&pass = *part.pass](const TexelSample& t) { return smudge_weight(pass, t); },
                       [&pass = *part.pass](std::uint16_t column, std::uint16_t row, const TexelSample& t, float v) {
                         return smudge_texel(pass, column, row, t, v);
                       }});
  // One call takes all the copies, since separate calls would let a texel near the mirror plane be
  // smudged once per copy. It has to come before the refresh below, which reads the changed
  // texels.
  if (!works.empty()) for_each_triangle_texel(works, surface, context.layer_resolution);
  const std::int64_t w = context.query.size.x, h = context.query.size.y;
  for (const Copy& part : parts) {
    if (!part.shown) continue;
    const mathlib::camera::PixelRect rect = part.rect;
    // The far edge is added in 64 bits so it cannot overflow, then cut to the viewport: x = -5
    // with width 20 visits columns 0 to 14.
    for (std::int64_t c = std::max<std::int64_t>(rect.x, 0); c < std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, w); ++c)
      for (std::int64_t r = std::max<std::int64_t>(rect.y, 0); r < std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, h);
           ++r)
        refresh_preview_pixel(context, *part.view, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
    mark_dab_dirty(context, *part.sample);
  }
}

}  // namespace

Color smudge_jitter_color(Color c, const BrushJitter& jitter, std::uint32_t seed) {
  const float hue = jitter.hue.get(), saturation = jitter.saturation.get(), value = jitter.value.get();
  // Returns before alpha is looked at, so an alpha above 1 passes through here, while the jittered
  // path caps it.
  if (!jitter.enabled.get() || (hue == 0.0f && saturation == 0.0f && value == 0.0f)) return c;
  const float a = c.a;
  mathlib::Vec3 hsv = mathlib::color::rgb_to_hsv(c.straight_rgb());
  if (hue > 0.0f) {
    // The shift is at most half of `hue` either way. With `hue` 0.2, a hue of 0.95 can reach 1.05,
    // which wraps to 0.05; 0.05 can reach -0.05, which `fmod` leaves negative and the next line
    // lifts to 0.95.
    hsv.x = std::fmod(hsv.x + (smudge_random(seed, 91961967u) - 0.5f) * hue, 1.0f);
    if (hsv.x < 0.0f) hsv.x += 1.0f;
  }
  if (saturation > 0.0f)
    hsv.y = std::clamp(hsv.y + (2.0f * smudge_random(seed, 1587554777u) - 1.0f) * saturation, 0.0f, 1.0f);
  if (value > 0.0f) hsv.z = std::clamp(hsv.z + (2.0f * smudge_random(seed, 839758372u) - 1.0f) * value, 0.0f, 1.0f);
  if (!(a > 0.0f)) return {0, 0, 0, 0};
  // Covers the channels whose amount is 0, which skipped their own clamp: a value of 1.5 comes
  // down to 1 even when only the hue is jittered.
  hsv.y = std::clamp(hsv.y, 0.0f, 1.0f);
  hsv.z = std::clamp(hsv.z, 0.0f, 1.0f);
  const mathlib::Vec3 rgb = mathlib::color::hsv_to_rgb(hsv);
  // Premultiplies again with the capped alpha: a channel of 0.8 at alpha 0.5 is stored as 0.4.
  const float k = std::min(1.0f, a);
  return {rgb.x * k, rgb.y * k, rgb.z * k, k};
}

void smudge_brush_step(SmudgeBrushTool& tool, const ToolContext& context, const PointerSample& sample) {
  std::vector<std::vector<DabSample>> dabs = screen_brush_dabs(tool.stroke, context, sample);
  // Also guards the dereference below, as no dabs come back without a paint surface.
  if (dabs.empty()) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  // Dabs run one after another in stroke order, because each picks up from the preview that the
  // one before it refreshed.
  for (std::vector<DabSample>& copies : dabs) smudge_dab(tool, context, surface, std::move(copies));
}

}  // namespace core::state::tool
