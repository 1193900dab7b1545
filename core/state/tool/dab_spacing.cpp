/*
 * Turns pointer positions into surface samples and fills the path between them with evenly spaced
 * dabs. `sample_texel` reads the surface under the pointer, and `update` compares that sample with
 * `last`, the end of the chain so far. `last` carries over between calls, so samples must arrive
 * in stroke order, and an empty one breaks the chain.
 */
#include "core/state/tool/dab_spacing.hpp"

#include <atomic>
#include <cmath>
#include <limits>

#include "core/model/domain.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/state/tool/paint_color_list.hpp"
#include "core/state/tool/surface_view.hpp"
#include "support/saturating.hpp"

namespace core::state::tool {
namespace {

std::atomic<std::uint32_t> sample_counter{0};

template <class T>
T lerp(T a, T b, float f) {
  return (1.0f - f) * a + f * b;
}

Vec2 lerp2(Vec2 a, Vec2 b, float f) { return (1.0f - f) * a + f * b; }

// The dab at fraction `f` of the way from `a` to `b`, following `previous`.
DabSample dab_between(const DabSample& a, const DabSample& b, float f, const DabSample& previous) {
  DabSample dab;
  dab.screen_position = lerp2(a.screen_position, b.screen_position, f);
  dab.position = lerp(a.position, b.position, f);
  dab.normal = lerp(a.normal, b.normal, f);
  dab.radius = lerp(a.radius, b.radius, f);
  dab.flow = lerp(a.flow, b.flow, f);
  dab.colors = b.colors;
  dab.view_index = b.view_index;
  dab.seed = next_sample_seed();
  dab.previous_position = previous.position;
  const Vec3 delta = dab.position - previous.position;
  // A move of 0.001 or less leaves the direction unset, as dividing by so short a length would
  // give an unreliable one.
  if (mathlib::dot(delta, delta) > 1e-6f) dab.direction = delta / mathlib::length(delta);
  return dab;
}

}  // namespace

// Relaxed order is enough because only distinct values matter; the counter wraps after 2^32 seeds.
std::uint32_t next_sample_seed() { return sample_counter.fetch_add(1, std::memory_order_relaxed); }

const ToolBlitPixel* pick_record_at(const ToolBlitSlot& view, float x, float y) {
  // The row is checked against the height and the column against the width,
  // in 64 bits: a column past the right edge is never the next row's pixel.
  return view.pixel_at(support::floor_to_i32(x), support::floor_to_i32(y));
}

std::optional<SurfacePoint> surface_point_at(const ToolBlitPixel& pixel, const model::MeshSurface& surface) {
  if (!pixel.has_triangle()) return std::nullopt;
  const SurfaceView view = SurfaceView::of(surface);
  // Widened before multiplying so that a large triangle number cannot overflow. The corner and
  // vertex indices are both checked, since the record may not match this surface.
  const std::size_t corner = std::size_t{pixel.triangle} * 3;
  if (corner + 2 >= view.source_indices.size()) return std::nullopt;
  const std::uint32_t i0 = view.source_indices[corner], i1 = view.source_indices[corner + 1],
                      i2 = view.source_indices[corner + 2];
  if (i0 >= view.source_positions.size() || i1 >= view.source_positions.size() ||
      i2 >= view.source_positions.size())
    return std::nullopt;
  const Vec2 b = pixel.barycentric;
  // The weights sum to 1: 0.2 and 0.3 leave 0.5 for the third corner.
  const float w2 = 1.0f - b.x - b.y;
  return SurfacePoint{
      b.x * view.source_positions[i0] + b.y * view.source_positions[i1] + w2 * view.source_positions[i2],
      view.interpolated_normal(pixel.triangle, b)};
}

std::optional<DabSample> SurfaceQuery::sample_texel(float x, float y, const model::MeshSurface& surface,
                                                    std::span<const ToolBlitSlot> views,
                                                    std::span<const std::uint64_t> target_domains,
                                                    const model::DomainContainer& domains) {
  if (views.empty()) return std::nullopt;
  const ToolBlitPixel* pixel = pick_record_at(views[0], x, y);
  if (!pixel) return std::nullopt;
  const std::optional<SurfacePoint> point = surface_point_at(*pixel, surface);
  if (!point) return std::nullopt;
  // Radius and flow are not set here; `update` needs the radius for its step, so it must be filled
  // in first.
  DabSample s;
  s.position = point->position;
  s.normal = point->normal;
  s.colors = paint_color_list(target_domains, domains);
  s.screen_position = {x, y};
  s.seed = next_sample_seed();
  return s;
}

std::vector<DabSample> SurfaceQuery::update(std::optional<DabSample> sample) {
  std::vector<DabSample> dabs;
  if (!sample) {
    last.reset();
    return dabs;
  }
  // The first sample only starts the chain and yields no dab.
  if (!last) {
    last = std::move(sample);
    return dabs;
  }
  const DabSample& b = *sample;
  const float d = mathlib::length(b.position - last->position);
  const float step = (last->radius + b.radius) * 0.5f * spacing;
  // Guards the division below; the new sample still becomes the chain's end.
  if (d <= 1.1920929e-7f || step <= 1e-6f) {
    last = std::move(sample);
    return dabs;
  }
  const float ratio = std::floor(d / step);
  // Saturating count; a negative or NaN ratio gives none.
  const std::uint64_t n = !(ratio > 0.0f) ? 0
                          : ratio >= 18446744073709551615.0f
                              ? std::numeric_limits<std::uint64_t>::max()
                              : static_cast<std::uint64_t>(ratio);
  // `last` stays put, so short moves add up until they reach a full step.
  if (n == 0 || max_dabs == 0) return dabs;
  const std::uint64_t count = std::min<std::uint64_t>(n, static_cast<std::uint32_t>(max_dabs));

  // Copied because the loop overwrites `last`, while every dab is interpolated from the original
  // start.
  const DabSample a = *last;
  for (std::uint64_t k = 1; k <= count; ++k) {
    // Distance 3.5 with step 1 gives three dabs at 1/4, 1/2 and 3/4. The fraction never reaches 1,
    // so `last` ends short of the sample and the remainder counts towards the next call.
    const float f = static_cast<float>(k) / static_cast<float>(count + 1);
    DabSample dab = dab_between(a, b, f, *last);
    dabs.push_back(dab);
    last = std::move(dab);
  }
  return dabs;
}

std::optional<DabSample> SurfaceQuery::closing_dab(const DabSample& from, const DabSample& to) const {
  if (max_dabs == 0) return std::nullopt;
  const float d = mathlib::length(to.position - from.position);
  const float step = (from.radius + to.radius) * 0.5f * spacing;
  // Negated tests also reject NaN.
  if (!(d > 1.1920929e-7f) || !(step > 1e-6f)) return std::nullopt;
  // One dab halfway, with `from` as its predecessor; the chain itself is not advanced.
  return dab_between(from, to, 0.5f, from);
}

}  // namespace core::state::tool
