#pragma once

#include "mathlib/vec.hpp"

#include <vector>

// Sampling of round joins between two offset directions. Pure; any thread.
namespace ruzazi_accel::expand {

/// One sample of a round join: the anchor and the offset from it (four f32
/// in the order anchor x, anchor y, offset x, offset y).
struct ArcSample {
  mathlib::Vec2 anchor;
  mathlib::Vec2 offset;
  friend constexpr bool operator==(ArcSample, ArcSample) = default;
};

/// The samples of the round join at `anchor` turning from offset `start`
/// towards offset `end` by the signed angle between them (counter-clockwise
/// positive), in steps of at most 15 degrees and at least 2 steps. The first
/// offset is `start`; every offset keeps `start`'s length, so the last one
/// points along `end` without taking its length. A zero or NaN offset never
/// fails: the angle counts as 0 and the join has 3 samples.
std::vector<ArcSample> round_join_arc(mathlib::Vec2 anchor, mathlib::Vec2 start, mathlib::Vec2 end);

}  // namespace ruzazi_accel::expand
