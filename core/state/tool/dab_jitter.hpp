#pragma once

#include "application/tracked/tracked.hpp"
#include "core/state/tool/brush_dab.hpp"

// Jitter: each dab's radius, the turn of its direction about the surface
// normal and the hue, saturation and value of its colours vary by amounts
// the user sets. Every random number is a hash of the dab's seed, so a dab
// and its symmetry copies, which share the seed, vary alike.
namespace core::state::tool {

using application::tracked::Tracked;

/// The jitter settings ("brush_jitter.*" properties); amounts are 0 or more.
struct BrushJitter {
  Tracked<bool> enabled{false};
  Tracked<float> size{0.0f};
  Tracked<float> rotation{0.0f};
  Tracked<float> hue{0.0f};
  Tracked<float> saturation{0.0f};
  Tracked<float> value{0.0f};
};

/// The k-th random number of a dab with seed `seed`, in [0, 1): the PCG
/// hash of seed + k over 2^32. k = 0 size, 1 rotation, 2 hue, 3 value, 4
/// saturation.
float jitter_random(std::uint32_t seed, std::uint32_t k);

/// Varies `dab` in place (nothing when jitter is off): the radius by a
/// factor max(0, 1 + size (2 r0 - 1)); the direction, when it has one, by
/// rotation x (2 r1 - 1) x pi about the normal; each colour, un-premultiplied
/// and taken to HSV, by a hue shift of (r2 - 0.5) x hue (wrapping), a
/// saturation and value shift of amount x (2 r - 1) (clamped to [0, 1]), and
/// premultiplied again with its alpha capped at 1; a colour with alpha 0 or
/// below becomes transparent black. Any thread.
void apply_jitter(const BrushJitter& jitter, DabSample& dab);

}  // namespace core::state::tool
