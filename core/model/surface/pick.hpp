#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/model/model.hpp"
#include "mathlib/vec.hpp"

// Picking a surface by pointing at it: a ray through a viewport pixel is cast
// against the visibility query mesh of every shown surface, and the nearest
// hit on a surface facing the ray wins, unless the paint there is fully
// transparent. Pure reads of the model; main thread (the surfaces' derived
// state belongs to it).
namespace core::model::surface {

/// One surface met by a picking ray.
struct SurfaceHit {
  /// Index in the document's surface list.
  std::size_t surface = 0;
  /// The texture coordinate at the hit, interpolated from the corners.
  mathlib::Vec2 uv;
  /// Squared distance from the ray's origin to the hit point.
  float distance_squared = 0.0f;

  friend bool operator==(const SurfaceHit&, const SurfaceHit&) = default;
};

/// The surfaces the ray (`origin`, `direction`; any length) meets, nearest
/// first (equal distances keep the list order). For each shown surface with
/// a built query hierarchy, its nearest triangle at t > 0 (both faces
/// intersect) counts only when it faces the ray (direction . ((B - A) x
/// (C - A)) <= 0 for its corners in index order): a surface whose nearest
/// triangle faces away yields no hit even when a facing one lies behind it.
std::vector<SurfaceHit> find_surface_hits(const SurfaceContainer& surfaces, mathlib::Vec3 origin,
                                          mathlib::Vec3 direction);

/// The hit a pick chooses from `hits` (nearest first): without a colour
/// domain (`DomainContainer::find_usage_slots`) the first; otherwise the
/// first whose surface has no texture set, a texture set index out of range,
/// or a composite colour (its visible layers, the colour domain) at the hit's
/// texture coordinate whose alpha is not 0. None when every hit lies on
/// fully transparent paint, or there are none.
std::optional<SurfaceHit> choose_surface_hit(const Model& model, const std::vector<SurfaceHit>& hits);

/// `choose_surface_hit` over `find_surface_hits`: the index of the surface
/// the ray picks, if any.
std::optional<std::size_t> pick_surface(const Model& model, mathlib::Vec3 origin, mathlib::Vec3 direction);

}  // namespace core::model::surface
