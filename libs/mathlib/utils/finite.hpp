#pragma once

#include <limits>

// Holding values inside a float's finite range, and fractions inside [0, 1]. Header-only so the readers and
// the compositing kernels inline it into their loops.
namespace mathlib {

/// `value` made finite: NaN becomes 0, a value below -`largest` or above
/// `largest` (an infinity among them) the bound of its sign, and any other
/// value stays. `T` is a float or a vector of floats of GCC's vector
/// extension, whose comparisons and selections go lane by lane (NaN alone is
/// unequal to itself, and passes both comparisons unchanged). Pure; any
/// thread.
template <typename T>
T held_finite(T value, T largest) {
  const T above = value < -largest ? -largest : value;
  const T held = above > largest ? largest : above;
  return value == value ? held : T{};
}

/// `held_finite` within the whole range of a float: NaN becomes 0 and an
/// infinity the largest finite float of its sign. The rule for every value
/// made from finite values whose exact result passes a float's reach. Pure;
/// any thread.
inline float held_finite(float value) { return held_finite(value, std::numeric_limits<float>::max()); }

/// `value` held within [0, 1], NaN taken as 0: the rule for a fraction
/// (a layer's opacity, a coverage) wherever one arrives, from the user or from
/// a file. Pure; any thread.
inline float held_unit(float value) {
  if (!(value > 0.0f)) return 0.0f;
  return value < 1.0f ? value : 1.0f;
}

}  // namespace mathlib
