#pragma once

#include <cstdint>
#include <optional>

#include "application/tracked/tracked.hpp"
#include "core/state/tool/stamp.hpp"
#include "mathlib/vec.hpp"

// The decal tool's dab follows the pointer at the brush radius, oriented
// by a fixed direction or by the pointer's motion on the screen. Its
// preview and commit are the stamp's. Main thread.
namespace core::state::tool {

using application::tracked::Tracked;

/// The decal's orientation over a gesture.
struct DecalDirection {
  /// The last direction derived from the pointer's motion (unit, world).
  std::optional<mathlib::Vec3> direction;
  /// 0: the fixed direction (0, 1, 0); any other value follows the
  /// pointer.
  Tracked<std::uint8_t> orientation_mode{0};
  /// Where the direction was last derived.
  std::optional<mathlib::Vec2> last_pointer;
};

/// The decal's dab for pointer (`x`, `y`): centred on the surface point
/// under it with its normal, the brush radius of the context's panel kind,
/// flow 1, copy 0, seed 0, the targets' paint colours. The direction is
/// (0, 1, 0) in fixed mode; in follow mode it turns once the pointer has
/// moved more than 3 pixels from where it last turned, along that motion
/// unprojected through the context's camera at the surface point's depth
/// (a motion that unprojects to less than 1e-6 keeps the last direction).
/// None with nothing under the pointer. Main thread.
std::optional<DabSample> decal_place(DecalDirection& direction, const ToolContext& context, float x, float y);

}  // namespace core::state::tool
