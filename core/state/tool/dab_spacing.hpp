#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/tool_blit_slot.hpp"

namespace core::model {
struct DomainContainer;
struct MeshSurface;
}  // namespace core::model

// Where a stroke meets the surface and where along it the dabs fall: a
// pointer position becomes a `DabSample` through the pick records of the
// viewport's first view, and each new sample yields the dabs between it and
// the last one, spaced by a fraction of the brush radius. The rest of a
// segment shorter than one spacing carries over to the next sample.
namespace core::state::tool {

/// The next value of the process-wide sample counter (starting at 0,
/// wrapping at 2^32): every `DabSample` takes one as its seed, so seeds
/// differ within a stroke. Any thread (one atomic fetch-and-add).
std::uint32_t next_sample_seed();

/// A surface point and its unit normal.
struct SurfacePoint {
  Vec3 position;
  Vec3 normal;
};

/// The pick record of `view` under viewport position (`x`, `y`): the pixel
/// (floor x, floor y), each saturated to 32 bits (NaN as 0); null outside
/// the view (a column at or past the width is outside, never the next
/// row's pixel). Any thread.
const ToolBlitPixel* pick_record_at(const ToolBlitSlot& view, float x, float y);

/// The point of `surface` that pick record `pixel` shows: position
/// interpolated over the source triangle's corners by the record's
/// barycentric pair (the third weight 1 minus both), normal likewise over
/// its corner normals and normalised. None for a record without a triangle
/// or one naming a triangle (or corner) the surface does not have. Any
/// thread.
std::optional<SurfacePoint> surface_point_at(const ToolBlitPixel& pixel, const model::MeshSurface& surface);

/// The stroke's dab placement state. Main thread.
struct SurfaceQuery {
  /// The sample or dab from which the next distance is measured; none at a
  /// stroke's start and after a sample that found no surface.
  std::optional<DabSample> last;
  /// Distance between dabs as a fraction of the mean radius of the two
  /// ends (`brush_stroke_sampler.spacing_factor`, 0 or more; 0.2 for a
  /// new brush).
  float spacing = 0.2f;
  /// Most dabs one new sample yields
  /// (`brush_stroke_sampler.max_samples_per_event`, 0 or more; 20 for a
  /// new brush).
  std::int32_t max_dabs = 20;

  /// The surface point under viewport pixel position (`x`, `y`) as seen in
  /// `views[0]`: none without a view, outside the view's pick records (a
  /// column at or past the width is outside, never the next row's pixel;
  /// coordinates saturate to 32 bits and a NaN counts as 0), over
  /// background, or on a triangle the surface does not have. Otherwise
  /// position and unit normal interpolated over the source triangle by the
  /// record's barycentric pair, one paint colour per entry of
  /// `target_domains` (`paint_color_list`), the unrounded screen position,
  /// radius, flow and view index 0, no previous position or direction, and
  /// a new seed.
  static std::optional<DabSample> sample_texel(float x, float y, const model::MeshSurface& surface,
                                               std::span<const ToolBlitSlot> views,
                                               std::span<const std::uint64_t> target_domains,
                                               const model::DomainContainer& domains);

  /// The dabs, in stroke order, between `last` and `sample`, which then
  /// becomes the new starting point as far as the dabs reached: none for an
  /// absent sample (which forgets `last`) or the first one; none while the
  /// distance stays below one spacing step (the distance then accumulates);
  /// otherwise min(floor(d / step), `max_dabs`) dabs evenly inside the
  /// segment, the last of them becoming `last`. Each dab interpolates screen
  /// position, position, normal (not renormalised), radius and flow, takes
  /// the colours and view index of `sample`, a new seed, the previous dab's
  /// position and the unit direction from it (none for a step of squared
  /// length 1e-6 or less).
  std::vector<DabSample> update(std::optional<DabSample> sample);

  /// The one dab of a stroke that laid none by its end: halfway from `from`
  /// (the stroke's first point on the surface) to `to` (its latest), made
  /// as `update` makes a single dab. None where `update`
  /// never lays dabs (no spacing step, `max_dabs` 0) or when the two points
  /// coincide (the pen did not move). A brush wider than the way the pen
  /// went (spacing is a fraction of the radius, and a brush larger than the
  /// model may need a longer way than the model offers) thus still paints
  /// what lies under it.
  std::optional<DabSample> closing_dab(const DabSample& from, const DabSample& to) const;
};

}  // namespace core::state::tool
