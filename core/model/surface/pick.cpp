/*
 * Casts a ray at each shown surface, keeps at most one hit per surface and sorts the hits by
 * distance. A second step walks that list and passes over hits on fully transparent paint, so a
 * surface behind can be picked. Both steps name a surface by its index in the model's list, so the
 * hits must be used with the same, unchanged list.
 */
#include "core/model/surface/pick.hpp"

#include <algorithm>

#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/model/surface/runtime.hpp"

namespace core::model::surface {

using mathlib::Vec2;
using mathlib::Vec3;

std::vector<SurfaceHit> find_surface_hits(const SurfaceContainer& surfaces, Vec3 origin, Vec3 direction) {
  std::vector<SurfaceHit> hits;
  for (std::size_t i = 0; i < surfaces.surfaces.size(); ++i) {
    const MeshSurface& surface = surfaces.surfaces[i];
    if (!is_effectively_visible(surface)) continue;
    const SurfaceRuntime* runtime = find_surface_runtime(surface);
    if (runtime == nullptr) continue;
    const VisibilityQueryMesh& query = runtime->visibility_query;
    // The hierarchy is empty after a failed build, so such a surface cannot be picked.
    if (query.hierarchy.nodes().empty()) continue;
    const auto hit = query.hierarchy.raycast_barycentric(origin, direction);
    if (!hit) continue;
    const auto positions = query.hierarchy.positions();
    const auto indices = query.hierarchy.indices();
    // Triangle t owns corners 3t to 3t + 2: a hit on triangle 5 reads indices 15, 16 and 17.
    const std::size_t corner = std::size_t{hit->triangle} * 3;
    const Vec3 a = positions[indices[corner]];
    const Vec3 b = positions[indices[corner + 1]];
    const Vec3 c = positions[indices[corner + 2]];
    // A triangle without area gives a zero normal, so the dot product below is 0 and the hit is
    // kept.
    const Vec3 n = mathlib::normalize_or_zero(mathlib::cross(b - a, c - a));
    // Only the side a triangle faces can be picked: from inside an open
    // surface the click passes through nothing of it.
    if (mathlib::dot(direction, n) > 0.0f) continue;
    Vec2 uv;
    if (query.query_uvs.size() >= corner + 3) {
      const auto& uvs = query.query_uvs;
      uv = uvs[corner] * hit->weights.x + uvs[corner + 1] * hit->weights.y + uvs[corner + 2] * hit->weights.z;
    }
    // Squared distances sort in the same order as distances and need no square root.
    const Vec3 to_hit = hit->point - origin;
    hits.push_back({i, uv, mathlib::dot(to_hit, to_hit)});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const SurfaceHit& x, const SurfaceHit& y) {
    return x.distance_squared < y.distance_squared;
  });
  return hits;
}

std::optional<SurfaceHit> choose_surface_hit(const Model& model, const std::vector<SurfaceHit>& hits) {
  const std::optional<std::size_t> color = model.domains.find_usage_slots()[0];
  if (!color) {
    if (hits.empty()) return std::nullopt;
    // The list is sorted, so its front is the nearest hit.
    return hits.front();
  }
  for (const SurfaceHit& hit : hits) {
    const MeshSurface& surface = model.surfaces.surfaces[hit.surface];
    // There are no layers to sample here, so the surface counts as solid. The range test also
    // guards the lookup below.
    if (!surface.texture_set_idx || *surface.texture_set_idx >= model.texture_sets.size()) return hit;
    const auto view = layer::LayerStackView::of_texture_set(model.texture_sets[*surface.texture_set_idx]);
    // With alpha 0 at the nearest hit and 0.2 at the next, the next one is returned.
    if (layer::CanvasLayer::sample_uv(view, *color, hit.uv.x, hit.uv.y, 0, 0).a != 0.0f) return hit;
  }
  return std::nullopt;
}

std::optional<std::size_t> pick_surface(const Model& model, Vec3 origin, Vec3 direction) {
  const std::optional<SurfaceHit> hit = choose_surface_hit(model, find_surface_hits(model.surfaces, origin, direction));
  if (!hit) return std::nullopt;
  return hit->surface;
}

}  // namespace core::model::surface
