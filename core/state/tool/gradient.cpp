/*
 * Paints a ramp between two pointer positions, measured either on the screen or in the scene, once
 * per symmetry copy. set_gradient_point stores the ends, and ramp_copies mirrors them and pairs
 * each copy with its own dab and paint. For a sample, gradient_value gives the position on the
 * ramp, gradient_factor applies repeats and hardness, and the influence scales the result into a
 * coverage for the paint kernel. Preview and commit share all of this and differ in where samples
 * come from and which canvases they write. Both ends must be set before either pass does anything.
 */
#include "core/state/tool/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/mesh_surface.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_state.hpp"
#include "support/saturating.hpp"

namespace core::state::tool {
namespace {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The value used when the ends give no usable ramp direction: 1 for an angular ramp, 0 for the
// other shapes.
float degenerate_value(GradientShape shape) { return shape == GradientShape::Angular ? 1.0f : 0.0f; }

// The ramp along direction `d` (|d|^2 = `l2`) at offset `r` from the start,
// for the linear and radial shapes.
float linear_or_radial(GradientShape shape, Vec2 r, Vec2 d, float l2) {
  // The ramp runs from 1 at the start to 0 at the end. With d = (100, 0) and r = (25, 0), the dot
  // product 2500 over 10000 gives 0.25, so the value is 0.75. Offsets behind the start stay at 1.
  if (shape == GradientShape::Linear) return 1.0f - std::clamp(mathlib::dot(r, d) / l2, 0.0f, 1.0f);
  // The drag length is the radius: an offset of 50 with a drag of 100 gives 0.5 in any direction,
  // and anything beyond the radius gives 0.
  return 1.0f - std::min(mathlib::length(r) / std::sqrt(l2), 1.0f);
}
float linear_or_radial(GradientShape shape, Vec3 r, Vec3 d, float l2) {
  if (shape == GradientShape::Linear) return 1.0f - std::clamp(mathlib::dot(r, d) / l2, 0.0f, 1.0f);
  return 1.0f - std::min(mathlib::length(r) / std::sqrt(l2), 1.0f);
}

float viewport_value(GradientShape shape, Vec3 p, const ViewProjection& view, const GradientPoint& start,
                     const GradientPoint& end) {
  const Vec2 d = end.pointer - start.pointer;
  const float l2 = mathlib::dot(d, d);
  // The length is squared, so this catches drags shorter than 0.01 pixel, before l2 is used as a
  // divisor.
  if (l2 < 1e-4f) return degenerate_value(shape);
  const std::optional<Vec2> pixel = project_to_viewport(view, p);
  // A point at the camera plane or in an empty view has no place on the
  // screen ramp: it gets none of it.
  if (!pixel) return 0.0f;
  const Vec2 r = *pixel - start.pointer;
  if (shape != GradientShape::Angular) return linear_or_radial(shape, r, d, l2);
  const Vec2 u = d * (1.0f / std::sqrt(l2));
  // The cross and dot products give the signed angle from the drag direction to the sample. Along
  // the drag it is 0, which maps to 0.5. The seam where the value jumps between 0 and 1 lies
  // opposite the drag.
  const float angle = std::atan2(u.x * r.y - u.y * r.x, mathlib::dot(u, r));
  return (angle + kPi) / kTwoPi;
}

float scene_value(GradientShape shape, Vec3 p, const GradientPoint& start, const GradientPoint& end) {
  // The scene ramp needs a surface position for both ends, so a pointer that missed the surface at
  // either end falls back to the constant.
  if (!start.hit || !end.hit) return degenerate_value(shape);
  const Vec3 d = end.position - start.position;
  const float l2 = mathlib::dot(d, d);
  if (l2 < 1e-4f) return degenerate_value(shape);
  const Vec3 r = p - start.position;
  if (shape != GradientShape::Angular) return linear_or_radial(shape, r, d, l2);
  // The angle is measured around the start normal, and without one there is no plane to measure it
  // in, so the whole ramp sits at the middle value.
  if (!start.has_normal) return 0.5f;
  const Vec3 n = start.normal * (1.0f / mathlib::length(start.normal));
  // Removes the part of the drag along the normal, leaving its direction within the tangent plane
  // at the start.
  const Vec3 g = d - n * mathlib::dot(d, n);
  const float g2 = mathlib::dot(g, g);
  // Nothing is left of a drag that runs along the normal. Written as a negation, the test also
  // catches the NaN that a zero-length normal produces two steps earlier.
  if (!(g2 >= 1e-6f)) return 0.5f;
  const Vec3 u = g * (1.0f / std::sqrt(g2));
  const Vec3 nu = mathlib::cross(n, u);
  // Together u, v and n form a perpendicular frame. A sample a quarter turn from u towards v has
  // the angle pi / 2, which maps to (pi / 2 + pi) / (2 pi) = 0.75.
  const Vec3 v = nu * (1.0f / mathlib::length(nu));
  const Vec3 rp = r - n * mathlib::dot(r, n);
  const float angle = std::atan2(mathlib::dot(rp, v), mathlib::dot(rp, u));
  return (angle + kPi) / kTwoPi;
}

// What every texel or pixel of one copy's ramp reads.
struct RampPass {
  // The tool and context are borrowed and must outlive the pass, while the end points are this
  // copy's own mirrored ones.
  const GradientTool& tool;
  const PaintContext& context;
  SurfaceView surface;
  ViewProjection view;
  GradientPoint start;
  GradientPoint end;
  std::uint32_t copy;

  float coverage(const TexelSample& sample) const {
    // The influence is evaluated first, so samples outside it skip the ramp. Inside, the two
    // multiply: an influence of 0.5 and a factor of 0.8 cover 0.4.
    const float w = Influence::weight_at(tool.influence, context, surface, copy, sample);
    if (!(w > 0.0f)) return 0.0f;
    return w * gradient_factor(tool.module, gradient_value(*tool.module.shape, *tool.module.space, sample.position,
                                                           view, start, end));
  }
};

// One copy's ramp with the surface it reads and the dab it paints with.
struct RampSetup {
  RampPass pass;
  BrushDab dab;
};

// The ramps of the copies of `mirrors`, in copy order, with what each paints
// with; none while a point is absent or without a view, surface, domains or
// paint context. Stays in place: the paints borrow the dabs.
struct RampCopies {
  // The order matches the mirrors, and paints uses the same index. Moving the struct keeps the
  // elements where they are, but copying it would leave the copied paints tied to the dabs of the
  // original.
  std::vector<RampSetup> setups;
  std::vector<DabPaint> paints;
};
std::optional<RampCopies> ramp_copies(const GradientTool& tool, const ToolContext& context,
                                      std::span<const Mat4> mirrors);

}  // namespace

std::optional<ViewProjection> first_view_projection(std::span<const ToolBlitSlot> views) {
  if (views.empty()) return std::nullopt;
  return ViewProjection{views[0].projection * views[0].view, views[0].resolution};
}

std::optional<Vec2> project_to_viewport(const ViewProjection& view, Vec3 p) {
  const Vec4 k = view.matrix * Vec4{p.x, p.y, p.z, 1.0f};
  const std::int32_t w = view.size.x, h = view.size.y;
  // Rejects a w too close to zero to divide by, and a NaN one, since the comparison is negated.
  if (!(std::abs(k.w) >= 1e-6f) || w < 1 || h < 1) return std::nullopt;
  const float fw = static_cast<float>(w - 1), fh = static_cast<float>(h - 1);
  // Maps -1..1 to 0..w - 1, so for a width of 101 the centre lands on 50. Points beyond the edge
  // are pinned to it, and the ramp is then measured from the border pixel.
  const float px = w < 2 ? 0.0f : std::clamp((k.x / k.w + 1.0f) * 0.5f * fw, 0.0f, fw);
  // The vertical axis is flipped: +1 is row 0.
  const float py = h < 2 ? 0.0f : std::clamp((1.0f - k.y / k.w) * 0.5f * fh, 0.0f, fh);
  return Vec2{px, py};
}

void set_gradient_point(GradientTool& tool, std::span<const ToolBlitSlot> views, const SurfaceView& surface, float x,
                        float y) {
  GradientPoint point;
  // The pointer is kept even when nothing was hit, which is all a screen ramp needs.
  point.pointer = {x, y};
  if (!views.empty())
    if (const ToolBlitPixel* pixel = pick_record_at(views[0], x, y); pixel && pixel->has_triangle()) {
      point.hit = point.has_normal = true;
      point.position = pixel->position;
      point.normal = surface.interpolated_normal(pixel->triangle, pixel->barycentric);
    }
  (tool.start ? tool.end : tool.start) = point;
}

// The pointer is not mirrored. A screen ramp is therefore the same for every copy, and only a
// scene ramp moves with the mirror.
GradientPoint mirror_gradient_point(const GradientPoint& point, const Mat4& mirror) {
  GradientPoint out = point;
  if (point.hit) out.position = mathlib::transform_point(mirror, point.position);
  if (point.has_normal) out.normal = mathlib::transform_vector(mirror, point.normal);
  return out;
}

float gradient_value(GradientShape shape, GradientSpace space, Vec3 p, const ViewProjection& view,
                     const GradientPoint& start, const GradientPoint& end) {
  const float t = space == GradientSpace::Scene ? scene_value(shape, p, start, end)
                                                : viewport_value(shape, p, view, start, end);
  return std::clamp(t, 0.0f, 1.0f);
}

float gradient_factor(const GradientModule& module, float value) {
  const std::uint32_t repeat = *module.repeat;
  // With no repeats the hardness has no effect either.
  if (repeat == 0) return value;
  float t = value * static_cast<float>(repeat);
  if (*module.mode == GradientRepeatMode::PingPong) {
    // The whole part counts the repeat, and odd ones run backwards. A value of 0.4 with 3 repeats
    // gives 1.2, so repeat 1 with a remainder of 0.2, which becomes 0.8. The other mode keeps 0.2.
    const std::int32_t k = support::floor_to_i32(t);
    t -= std::trunc(t);
    if (k % 2 != 0) t = 1.0f - t;
  } else {
    t -= std::trunc(t);
  }
  const float h = std::clamp(*module.hardness, 0.0f, 1.0f);
  // Squeezes each half towards its end and opens a gap at 0.5. With hardness 0.5, 0.2 becomes 0.1
  // and 0.8 becomes 0.9; with hardness 1 only 0 and 1 remain.
  if (h > 0.0f) t = (1.0f - h) * t + (t < 0.5f ? 0.0f : h);
  return t;
}

namespace {

std::optional<RampCopies> ramp_copies(const GradientTool& tool, const ToolContext& context,
                                      std::span<const Mat4> mirrors) {
  if (!tool.start || !tool.end || !context.paint || !context.paint_surface || !context.domains) return std::nullopt;
  const std::optional<ViewProjection> view = first_view_projection(context.query.views);
  if (!view) return std::nullopt;
  RampCopies out;
  out.setups.reserve(mirrors.size());
  out.paints.reserve(mirrors.size());
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    const auto copy = static_cast<std::uint32_t>(i);
    out.setups.push_back({{tool, *context.paint, SurfaceView::of(*context.paint_surface), *view,
                           mirror_gradient_point(*tool.start, mirrors[i]), mirror_gradient_point(*tool.end, mirrors[i]),
                           copy},
                          whole_surface_dab(*context.paint, *context.paint_surface, *context.domains,
                                            target_domains(context.targets), copy)});
  }
  // Runs after all setups are in place, because a setup added later could reallocate the vector
  // and move the dabs the paints borrow.
  for (const RampSetup& setup : out.setups) out.paints.push_back({tool.kernel, *context.paint, setup.dab, setup.pass.surface});
  return out;
}

}  // namespace

void gradient_preview(const GradientTool& tool, const ToolContext& context, std::span<const Mat4> mirrors) {
  const std::optional<RampCopies> ramps = ramp_copies(tool, context, mirrors);
  if (!ramps || ramps->setups.empty()) return;
  // The setups all view the same paint surface, so the first one's view serves the triangle test
  // for every copy.
  const SurfaceView& surface = ramps->setups[0].pass.surface;
  const std::span<const ToolTarget> targets = context.targets;
  for_each_view_pixel(context.query, std::nullopt, [&](std::uint32_t column, std::uint32_t row) {
    // View 0 exists here, as ramp_copies returns nothing without one.
    ToolBlitSlot& slot = context.query.views[0];
    const ToolBlitPixel* pixel = slot.pixel_at(column, row);
    if (!pixel || !pixel->has_triangle()) return false;
    if (!ToolTargetFilter::accepts_triangle(tool.influence, *context.paint, surface, pixel->triangle)) return false;
    const TexelSample sample = pixel_sample(*pixel, column, row);
    float c = 0.0f;
    // One copy paints the pixel, with its coverage left in c, so overlapping copies do not add up
    // in the preview.
    const std::optional<std::size_t> copy = strongest_copy(
        first_copies(ramps->setups.size()), [&](std::size_t i) { return ramps->setups[i].pass.coverage(sample); }, c);
    if (!copy) return false;
    auto& canvases = slot.domain_canvases.canvases;
    bool drew = false;
    for (std::size_t j = 0; j < targets.size(); ++j)
      if (targets[j].domain < canvases.size()) {
        paint_kernel(canvases[static_cast<std::size_t>(targets[j].domain)], column, row, sample, c, j,
                     ramps->paints[*copy]);
        drew = true;
      }
    return drew;
  });
}

bool gradient_commit(const GradientTool& tool, const ToolContext& context, std::span<const Mat4> mirrors,
                     std::span<const std::uint32_t> triangles) {
  // Tested before the ramps are built, which would be wasted work with nothing to paint into.
  if (context.targets.empty()) return false;
  const std::optional<RampCopies> ramps = ramp_copies(tool, context, mirrors);
  if (!ramps || ramps->setups.empty()) return false;
  const std::span<const ToolTarget> targets = context.targets;
  TexelChanges changes;
  std::vector<TriangleTexelCopy> copies;
  for (std::size_t i = 0; i < ramps->setups.size(); ++i)
    copies.push_back({triangles, [&, i](const TexelSample& sample) { return ramps->setups[i].pass.coverage(sample); },
                      [&, i](std::uint16_t column, std::uint16_t row, const TexelSample& sample, float c) {
                        for (std::size_t j = 0; j < targets.size(); ++j)
                          if (paint_kernel(*targets[j].canvas, column, row, sample, c, j, ramps->paints[i]))
                            changes.mark();
                        return true;
                      }});
  for_each_triangle_texel(copies, ramps->setups[0].pass.surface, context.layer_resolution);
  return changes.any();
}

}  // namespace core::state::tool
