/*
 * Limits which triangles a tool may touch, in two stages that share the initial triangle and
 * normal lists of the influence settings. When a gesture begins, the capture stores what each view
 * shows under the pointer. The filter then compares each candidate triangle with those lists, so
 * it must run after the capture, and it writes nothing itself.
 */
#include "core/state/tool/target_filter.hpp"

#include <algorithm>
#include <cmath>

namespace core::state::tool {
namespace {

// A pointer coordinate as a pixel index: rounded half away from zero,
// negative (or NaN) as 0.
std::int64_t pixel_index(float v) {
  // The comparison is negated so that NaN, which fails any comparison, also ends as 0.
  const float r = std::round(v);
  if (!(r > 0.0f)) return 0;
  // The bound lies just under 2^63 (about 9.223e18), because casting a float beyond the int64
  // range is undefined.
  return r >= 9.2e18f ? INT64_MAX : static_cast<std::int64_t>(r);
}

// The (UV island, connected element) identifier `which` of a triangle; 0
// past the list.
std::uint32_t topology_id(const SurfaceView& surface, std::uint64_t triangle, int which) {
  return triangle < surface.face_islands.size() ? surface.face_islands[triangle][which] : 0;
}

// Empty entries, from views that showed no surface, never match, and an empty list gives false.
template <class Pred>
bool any_initial_triangle(const SurfaceInfluenceProvider& influence, Pred pred) {
  return std::ranges::any_of(influence.initial_triangles,
                             [&](const std::optional<std::uint32_t>& t) { return t && pred(*t); });
}

}  // namespace

// Both branches append to both lists, so entry i of each belongs to view i.
void capture_initial_targets(SurfaceInfluenceProvider& influence, std::span<const ToolBlitSlot> views,
                             const SurfaceView& surface, mathlib::Vec2 pointer) {
  const std::int64_t x = pixel_index(pointer.x), y = pixel_index(pointer.y);
  influence.initial_triangles.clear();
  influence.initial_normals.clear();
  for (const ToolBlitSlot& view : views) {
    const ToolBlitPixel* pixel = view.pixel_at(x, y);
    if (pixel && pixel->has_triangle()) {
      influence.initial_triangles.emplace_back(pixel->triangle);
      influence.initial_normals.emplace_back(surface.interpolated_normal(pixel->triangle, pixel->barycentric));
    } else {
      influence.initial_triangles.emplace_back();
      influence.initial_normals.emplace_back();
    }
  }
}

bool ToolTargetFilter::accepts_triangle(const SurfaceInfluenceProvider& influence, const PaintContext& context,
                                        const SurfaceView& surface, std::uint64_t triangle) {
  // A triangle past the end of the state list counts as unselected.
  if (*influence.use_selection &&
      !(triangle < surface.face_states.size() && surface.face_states[triangle].selected != 0))
    return false;
  if (*influence.use_initial_polygon &&
      !any_initial_triangle(influence, [&](std::uint32_t t) { return t == triangle; }))
    return false;
  // The island and element tests search separately, so different initial triangles may satisfy
  // them.
  for (int which : {0, 1}) {
    const bool on = which == 0 ? *influence.use_initial_island : *influence.use_initial_element;
    if (on && !any_initial_triangle(influence, [&](std::uint32_t t) {
          return topology_id(surface, t, which) == topology_id(surface, triangle, which);
        }))
      return false;
  }
  const bool needs_normal = *influence.use_initial_coplanar || *influence.use_initial_normal ||
                            *influence.use_front_facing;
  const mathlib::Vec3 n = needs_normal ? surface.geometric_normal(triangle)
                                       : mathlib::Vec3{};
  // The dot product is signed and ignores position: a parallel triangle at another depth passes,
  // one facing the opposite way (-1) fails.
  if (*influence.use_initial_coplanar && !any_initial_triangle(influence, [&](std::uint32_t t) {
        return mathlib::dot(surface.geometric_normal(t), n) >= 0.999f;
      }))
    return false;
  if (*influence.use_initial_normal &&
      !std::ranges::any_of(influence.initial_normals,
                           [&](const std::optional<mathlib::Vec3>& m) { return m && mathlib::dot(*m, n) > 0.0f; }))
    return false;
  // Directions point from the viewer into the scene, so facing means a negative dot product; an
  // edge-on triangle (0) fails.
  if (*influence.use_front_facing &&
      !std::ranges::any_of(context.view_directions, [&](mathlib::Vec3 d) { return mathlib::dot(d, n) < 0.0f; }))
    return false;
  return true;
}

}  // namespace core::state::tool
