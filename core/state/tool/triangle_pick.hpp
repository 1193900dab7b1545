#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>

#include "core/model/layout.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "mathlib/vec.hpp"

namespace draw {
class ShapeDrawList;
}

// The triangle under the pointer in a 3D or UV panel, for the tools that act
// on whole triangles (triangle selection, partial visibility, the fill of a
// triangle, island or element), the outline that shows it while the pointer
// hovers, and the growing of a picked triangle to its UV island or connected
// element. Reads the viewport's tool blit slots (their pick records), so it
// sees what the last tool blit saw. Main thread.
namespace core::state::tool {

/// What a triangle pick grows to ("mesh_topology.element"). Stable byte
/// values.
enum class TopologyElement : std::uint8_t { Triangle = 0, UvIsland = 1, ConnectedElement = 2 };

/// The result of a pick: `found`, and the triangle index the pick landed on.
/// A hidden triangle under the pointer of a 3D panel gives found = false
/// with its index; callers use only the flag.
struct TrianglePick {
  bool found = false;
  std::uint32_t triangle = 0;

  friend bool operator==(const TrianglePick&, const TrianglePick&) = default;
};

/// The UV plane's aspect for `set`: 1 for `Square` (and without a set),
/// otherwise reference height / reference width.
float uv_aspect(const model::TextureSet* set);

/// The triangle of `surface` (its source mesh and triangle states) under
/// the pointer (`x`, `y`: pixels of the panel's render size) seen through
/// slot `slot_index` of `slots`:
/// - nothing without the slot, for a slot narrower or lower than 1 pixel,
///   or a pointer that is not finite or lies at or past the slot's width or
///   height; negative coordinates count as 0;
/// - `Scene3d`: the pick record's triangle when it names one within the
///   triangle states, found when that triangle is visible;
/// - `Uv2d`: the pointer's UV point is the record's UV when it names a
///   triangle, otherwise the pixel unprojected onto the UV plane through the
///   slot's matrices (x from the plane's centre, y divided by the aspect);
///   then, of the visible triangles whose UV corners hold the point (by its
///   smallest barycentric weight, down to -1e-5; degenerate UV triangles
///   skipped), the one that holds it most deeply, the earlier on ties;
/// - any other content: nothing.
TrianglePick pick_triangle(std::span<const ToolBlitSlot> slots, model::ViewportSceneContent content,
                           const model::TextureSet* texture_set, const model::MeshSurface& surface, float x, float y,
                           std::size_t slot_index);

/// Outlines the triangle under `pointer` (picked through slot 0) in the
/// panel's 3D shape list `scene_list`: one closed loop of its three corners
/// (world positions in a 3D panel; in a UV panel its UV corners (u, v) as
/// (u - 0.5, (v - 0.5) x aspect, 0) on the UV plane), white at alpha 192,
/// 2 logical pixels wide with an outline of 2, drawn over the scene (depth
/// bias -1), snapped to pixels. Returns whether it drew.
bool highlight_hovered_triangle(mathlib::Vec2 pointer, std::span<const ToolBlitSlot> slots,
                                draw::ShapeDrawList& scene_list, const model::MeshSurface& surface,
                                const model::TextureSet* texture_set, model::ViewportSceneContent content);

/// The triangles `triangle` stands for under `mode`: itself alone for
/// `Triangle` or an index past `topology`; otherwise every triangle sharing
/// its UV island (`UvIsland`, entry 0) or its connected element
/// (`ConnectedElement`, entry 1) in `topology` (per triangle: island,
/// element).
std::unordered_set<std::uint32_t> triangle_group(TopologyElement mode,
                                                 std::span<const std::array<std::uint32_t, 2>> topology,
                                                 std::uint32_t triangle);

}  // namespace core::state::tool
