#pragma once

#include <cstdint>
#include <span>

#include "application/tracked/tracked.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/tool_blit_slot.hpp"

namespace core::model {
struct DomainContainer;
}

// Wet paint: each dab picks up the colour already on the surface under it,
// read from its view's screen-sized domain canvases on a 6 x 6 grid over the
// dab's screen rectangle, and mixes it into its paint colours, so strokes
// drag and blend the paint they cross. At most 36 lookups per dab whatever
// its size.
namespace core::state::tool {

using application::tracked::Tracked;

/// The wet paint settings ("wet_paint.*" properties): `mix` is the pick-up
/// amount.
struct WetPaint {
  Tracked<bool> enabled{false};
  Tracked<float> mix{0.0f};
  /// A second amount the presets carry (0.5) and property changes match;
  /// no step reads it.
  Tracked<float> reserved{0.5f};
};

/// The average colour of each target (domain index `target_domains[k]`)
/// over the pick grid of `dab` in view `dab.view_index`: the sphere
/// (position, radius) projected through the view's projection x view into
/// its resolution, clipped to the `viewport_size` pixels, sampled at six
/// columns and six rows at the centres of equal sixths (repeats count
/// again); cells without a triangle, outside the view's records, or whose
/// domain has no canvas in the view add nothing. Transparent black for a
/// target without samples, and for every target when the viewport or the
/// clipped rectangle is empty. Finite from finite colours
/// (`mathlib::color::weighted_mean`). Main thread.
std::vector<mathlib::color::Color> pick_wet_colors(const DabSample& dab, std::span<const ToolBlitSlot> views,
                                                   mathlib::IVec2 viewport_size,
                                                   std::span<const std::uint64_t> target_domains);

/// Mixes the picked colour P of each target k into dab colour k (for the
/// targets that have a dab colour), with C the current paint colour of the
/// target's domain and a = mix x P.a: rgb = mix x P.rgb + (1 - a) x C.rgb,
/// alpha = clamp(a + (1 - a) x C.a, 0, 1). Does nothing when wet paint is
/// off, the mix is 0 or the dab's view does not exist. Main thread.
void pick_up_wet_paint(DabSample& dab, const WetPaint& settings, std::span<const ToolBlitSlot> views,
                       mathlib::IVec2 viewport_size, std::span<const std::uint64_t> target_domains,
                       const model::DomainContainer& domains);

}  // namespace core::state::tool
