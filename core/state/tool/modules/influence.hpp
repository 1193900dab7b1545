#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/image_source.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

// Influence limits: where a tool may act beyond the brush shape. Per texel,
// a factor from 0 to 1 (stencil over the viewport, facing the camera, facing
// like the surface under the pointer when the stroke began, a triplanar
// texture mask); per triangle, yes or no (the target filter, which shares
// these settings). The same triplanar projection samples colours for the
// "triplanar" paint colour source. Everything here reads only: the job pool
// and the brush worker call it concurrently without locks.
namespace core::state::tool {

using application::tracked::Tracked;
using mathlib::Vec3;

struct PaintContext;
struct SurfaceView;

/// The influence settings of a tool ("surface_influence_provider.*"
/// properties) and what was under the pointer when its stroke began.
struct SurfaceInfluenceProvider {
  Tracked<float> initial_normal_threshold{0.0f};
  Tracked<float> front_facing_threshold{0.0f};
  /// Projection repeats per world unit.
  Tracked<float> triplanar_scale{1.0f};
  /// Exponent of the blend between the three projections.
  Tracked<float> triplanar_fade{1.0f};
  /// One entry per view (filled when a stroke begins): the triangle under
  /// the pointer in that view, if any.
  std::vector<std::optional<std::uint32_t>> initial_triangles;
  /// One entry per view: the interpolated unit normal under the pointer.
  std::vector<std::optional<Vec3>> initial_normals;
  Tracked<bool> use_selection{false};
  Tracked<bool> use_initial_polygon{false};
  Tracked<bool> use_initial_island{false};
  /// Chosen by the tools themselves: no control binds it, property changes
  /// match it like the other switches.
  Tracked<bool> use_initial_element{false};
  Tracked<bool> use_initial_coplanar{false};
  Tracked<bool> use_initial_normal{false};
  Tracked<bool> use_front_facing{false};
  Tracked<bool> use_triplanar{false};
  Tracked<bool> use_stencil{false};
};

/// The soft threshold of x against tau: for tau >= 1, 1 when x >= 1 and
/// else 0; otherwise clamp((x - tau) / (1 - tau), 0, 1).
float soft_threshold(float x, float tau);

/// The texel of a W x H `image` under world point `p` seen from view `view`
/// through the viewport stencil: projected to pixel offsets from the
/// viewport centre (y down), through the context's stencil transform into
/// stencil coordinates, corrected for the image's aspect, wrapped into
/// [0, 1) (the stencil repeats across the viewport) and clamped to the
/// image. None for an image without texels. `view` must be a view of the
/// context.
std::optional<mathlib::UVec2> stencil_texel(const PaintContext& context, std::uint32_t view, Vec3 p,
                                            const ImageSource& image);

/// The triplanar colour of `image` at world position `p` with unit normal
/// `n`: three samples (along x of the y-z plane, along y of x-z, along z of
/// x-y) of the position times `scale` wrapped into [0, 1), weighted by
/// |n| ^ `fade` per axis and normalised; (0, 0, 0, 1) when the weights sum
/// below the f32 epsilon or the image has no texels.
mathlib::color::Color sample_triplanar_color(const ImageSource& image, Vec3 n, float scale, float fade, Vec3 p);

struct Influence {
  /// The influence factor of `texel` for a dab of view `view`: 1 with no
  /// limit on; the product of the stencil value (when on and an image is
  /// set), the soft thresholds of front facing and of the initial normal
  /// (when on; a view without a captured normal leaves it out), and the
  /// triplanar mask (when on and an image is set). `view` must be a view of
  /// the context (every dab carries one); anything else is a broken
  /// invariant and ends the program.
  static float weight_at(const SurfaceInfluenceProvider& influence, const PaintContext& context,
                         const SurfaceView& surface, std::uint32_t view, const TexelSample& texel);
};

}  // namespace core::state::tool
