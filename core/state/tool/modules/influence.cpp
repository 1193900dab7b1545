/*
 * Works out how strongly a tool may act at a texel by multiplying factors from 0 to 1, so a
 * further limit can only lower the result. The stencil needs just the texel's position, while the
 * other limits share one interpolated normal that is fetched when at least one of them is on. The
 * stencil and triplanar lookups also serve colour sampling, which keeps the projection of masks
 * and colours the same.
 */
#include "core/state/tool/modules/influence.hpp"

#include <cmath>

#include "core/state/tool/image_mapping.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "support/fatal.hpp"

namespace core::state::tool {
namespace {

using mathlib::UVec2;

constexpr float kEpsilon = 1.1920929e-7f;

// The three texels of a triplanar lookup and their weights.
struct TriplanarTaps {
  // Sum to 1; component i weighs texels[i], the projection along axis i.
  Vec3 weights;
  UVec2 texels[3];
};

std::optional<TriplanarTaps> triplanar_taps(const ImageSource& image, Vec3 n, float scale, float fade, Vec3 p) {
  Vec3 w{std::pow(std::fabs(n.x), fade), std::pow(std::fabs(n.y), fade), std::pow(std::fabs(n.z), fade)};
  const float sum = w.x + w.y + w.z;
  // Refuses NaN as well as sums too small to divide by. A unit normal can get here: on the
  // diagonal with a fade of 40 each power is 3^-20, and the sum of about 8.6e-10 is below the
  // limit.
  if (!(sum >= kEpsilon)) return std::nullopt;
  const Vec3 scaled = p * scale;
  const float fx = wrap_unit(scaled.x), fy = wrap_unit(scaled.y), fz = wrap_unit(scaled.z);
  const auto a = clamped_image_texel(image, fy, fz);  // along x: the y-z plane
  const auto b = clamped_image_texel(image, fx, fz);  // along y: the x-z plane
  const auto c = clamped_image_texel(image, fx, fy);  // along z: the x-y plane
  if (!a || !b || !c) return std::nullopt;
  return TriplanarTaps{w / sum, {*a, *b, *c}};
}

// The triplanar mask value: the weighted bytes, within 0..255, truncated,
// over 255; 0 when there is nothing to weigh.
float triplanar_mask(const ImageSource& image, Vec3 n, float scale, float fade, Vec3 p) {
  const auto taps = triplanar_taps(image, n, scale, fade, p);
  if (!taps) return 0.0f;
  float v = 0.0f;
  for (int i = 0; i < 3; ++i)
    v += taps->weights[i] * static_cast<float>(image.sample_byte(taps->texels[i].x, taps->texels[i].y));
  // Truncating keeps the mask on whole byte levels: bytes 100, 201 and 0 at weights 0.5, 0.25 and
  // 0.25 sum to 100.25, which becomes 100 / 255. NaN fails the first comparison and gives 0.
  v = v > 0.0f ? (v < 255.0f ? std::trunc(v) : 255.0f) : 0.0f;
  return v / 255.0f;
}

void require_view(const PaintContext& context, std::uint32_t view) {
  // Callers index either array with the same view, so it has to lie within both.
  if (view >= context.view_projections.size() || view >= context.view_directions.size())
    support::fatal("paint context has no view for a dab's view index");
}

}  // namespace

float soft_threshold(float x, float tau) {
  // Handled apart because 1 - tau would be zero or negative in the division below. For an ordinary
  // case, tau = 0.5 and x = 0.75 give 0.5.
  if (tau >= 1.0f) return x >= 1.0f ? 1.0f : 0.0f;
  const float v = (x - tau) / (1.0f - tau);
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

std::optional<mathlib::UVec2> stencil_texel(const PaintContext& context, std::uint32_t view, Vec3 p,
                                            const ImageSource& image) {
  require_view(context, view);
  const mathlib::Vec4 clip = context.view_projections[view] * mathlib::Vec4{p.x, p.y, p.z, 1.0f};
  // Half the viewport size turns clip.x / clip.w into pixels from the centre: 0.5 on a width of
  // 800 becomes 200.
  const float sx = clip.x / clip.w * static_cast<float>(context.viewport_size.x) / 2.0f;
  const float sy = -(clip.y / clip.w) * static_cast<float>(context.viewport_size.y) / 2.0f;
  const mathlib::Mat3& m = context.stencil_transform;
  const float x = m.at(0, 0) * sx + m.at(0, 1) * sy + m.at(0, 2);
  const float y = m.at(1, 0) * sx + m.at(1, 1) * sy + m.at(1, 2);
  // Stencil coordinates from -1 to 1 span the image once at aspect 1; x = 1.5 gives 1.25 and wraps
  // to 0.25, a quarter into the next repetition.
  const float u = wrap_unit((x / image.aspect_ratio()) * 0.5f + 0.5f);
  const float v = wrap_unit(y * 0.5f + 0.5f);
  return clamped_image_texel(image, u, v);
}

mathlib::color::Color sample_triplanar_color(const ImageSource& image, Vec3 n, float scale, float fade, Vec3 p) {
  const auto taps = triplanar_taps(image, n, scale, fade, p);
  if (!taps) return {0, 0, 0, 1};
  mathlib::Vec4 sum;
  for (int i = 0; i < 3; ++i) sum = sum + taps->weights[i] * image.sample_rgba(taps->texels[i].x, taps->texels[i].y);
  return {sum.x, sum.y, sum.z, sum.w};
}

float Influence::weight_at(const SurfaceInfluenceProvider& influence, const PaintContext& context,
                           const SurfaceView& surface, std::uint32_t view, const TexelSample& texel) {
  float f = 1.0f;
  if (*influence.use_stencil && context.stencil_image) {
    const ImageSource& image = *context.stencil_image;
    // Without texels f stays 1 and the stencil limits nothing, whereas the triplanar mask gives 0
    // in the same case.
    if (const auto at = stencil_texel(context, view, texel.position, image))
      f = static_cast<float>(image.sample_byte(at->x, at->y)) / 255.0f;
  }
  const bool front = *influence.use_front_facing;
  const bool initial = *influence.use_initial_normal;
  const bool triplanar = *influence.use_triplanar && context.triplanar_image;
  if (!front && !initial && !triplanar) return f;

  const Vec3 n = surface.interpolated_normal(texel.face, texel.barycentric);
  if (front) {
    require_view(context, view);
    // Negated so that the factor grows as the normal turns against the view direction.
    f *= soft_threshold(-mathlib::dot(context.view_directions[view], n), *influence.front_facing_threshold);
  }
  // The normals are filled when a stroke begins, so a missing entry skips this limit instead of
  // ending the program as a bad view index does.
  if (initial && view < influence.initial_normals.size() && influence.initial_normals[view]) {
    f *= soft_threshold(mathlib::dot(*influence.initial_normals[view], n), *influence.initial_normal_threshold);
  }
  if (triplanar) {
    f *= triplanar_mask(*context.triplanar_image, n, *influence.triplanar_scale, *influence.triplanar_fade,
                        texel.position);
  }
  return f;
}

}  // namespace core::state::tool
