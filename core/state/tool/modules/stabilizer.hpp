#pragma once

#include <cstdint>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "mathlib/vec.hpp"
#include "toolkit/core/input_event.hpp"

// The pointer stabiliser: smooths a stroke's pointer positions before any
// dab is placed, by a moving average over the last samples ("Smoothness")
// and a rope that the painting point trails, moving only when the pointer
// gets further away than the rope length ("Rope Length"). Pen pressure is
// averaged over the same window.
namespace core::state::tool {

using application::tracked::Tracked;

/// A tool's pointer sample: position in viewport pixels, tilt, pressure,
/// distance, button, phase (0 the first sample of a stroke, 1 a move, 2 an
/// event that runs no stroke step, 3 the last sample) and device.
using PointerSample = toolkit::core::PointerInput;

/// The stabiliser state ("pointer_stabilizer.*" properties). Kept in the
/// tool's state from sample to sample and from stroke to stroke; a stroke's
/// first sample refills the window and moves the rope point onto itself.
/// Main thread.
struct PointerStabilizer {
  /// The averaging window, used as a ring.
  std::vector<PointerSample> history;
  /// The ring index the next sample overwrites.
  std::uint64_t cursor = 0;
  /// The last averaged position (kept while the rope is in use).
  mathlib::Vec2 average;
  /// The trailing painting position.
  mathlib::Vec2 rope_point;
  Tracked<bool> enabled{false};
  /// The window length ("Smoothness"); below 2 nothing is averaged.
  Tracked<std::int32_t> average_samples{1};
  /// Viewport pixels; 0 or less: no rope.
  Tracked<float> rope_length{0.0f};

  /// The stabilised form of `sample` (only position and pressure differ).
  /// Disabled: the state is reset (ring released, cursor, average and rope
  /// point zero) and the sample returned as it is. Otherwise the ring is
  /// brought to the window length (padding with the sample, dropping from
  /// the end, the cursor kept inside the ring), refilled at a stroke's first
  /// sample with the sample at pressure 0 (pressure fades in), the sample
  /// stored at the cursor, and position and pressure averaged; then the rope
  /// point follows the average to within the rope length and is the output
  /// position. A stroke's first sample puts the rope point on itself, so a
  /// stroke starts at the pen, never towards where the last one ended.
  PointerSample apply(const PointerSample& sample);
};

}  // namespace core::state::tool
