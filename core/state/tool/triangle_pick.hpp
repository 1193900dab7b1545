#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>

#include "core/model/layout.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct MeshSurface;
struct TextureSet;
}  // namespace core::model

namespace draw {
class ShapeDrawList;
}

// The triangle under the pointer in a 3D or UV panel, for the tools that act
// on whole triangles (fill, triangle selection, partial visibility), the
// outline that shows it while the pointer hovers, and the growing of a
// picked triangle to its UV island or connected part. Reads the viewport's
// tool blit slots (their pick records), so it sees what the last tool blit
// saw. Main thread.
namespace core::state::tool {

/// What a picked triangle grows to ("mesh_topology.element"). Stable byte
/// values; values above 2 act as `Connected`.
enum class TopologyElement : std::uint8_t { SingleTriangle = 0, UvIsland = 1, Connected = 2 };

/// Source triangles of a surface.
using TriangleSet = std::unordered_set<std::uint32_t>;

/// The source triangle of `surface` under the pointer (`x`, `y`: pixels of
/// the panel's render size) seen through slot `slot` of `slots`; none
/// without the slot, for a slot narrower or lower than 1 pixel, or a pointer
/// that is not finite or lies at or past the slot's width or height
/// (negative coordinates count as 0).
/// - `Scene3d`: the pick record's triangle when it names one of the
///   surface's triangles and that triangle is visible.
/// - `Uv2d`: the pointer's UV point is the record's UV when it names a
///   triangle, otherwise the pixel unprojected onto the UV plane through the
///   slot's matrices at the world origin's depth (u = x + 0.5,
///   v = y / aspect + 0.5, `TextureSet::uv_aspect`); then, of the visible
///   triangles whose UV corners hold the point (by its smallest barycentric
///   weight, down to -1e-5; degenerate UV triangles skipped), the one that
///   holds it most deeply, the earlier on ties.
/// - any other content: none.
std::optional<std::uint32_t> pick_triangle(std::span<const ToolBlitSlot> slots, model::ViewportSceneContent content,
                                           const model::TextureSet& texture_set, const model::MeshSurface& surface,
                                           float x, float y, std::size_t slot);

/// Outlines the triangle under `pointer` (picked through slot 0) in the
/// panel's 3D shape list `scene_list`: one closed loop of its three corners
/// (world positions in a 3D panel; in a UV panel its UV corners (u, v) as
/// (u - 0.5, (v - 0.5) x aspect, 0) on the UV plane), white at alpha 192,
/// 2 logical pixels wide with an outline of 2, drawn over the scene (depth
/// bias -1), snapped to pixels. Returns whether it drew.
bool highlight_hovered_triangle(mathlib::Vec2 pointer, std::span<const ToolBlitSlot> slots,
                                draw::ShapeDrawList& scene_list, const model::MeshSurface& surface,
                                const model::TextureSet& texture_set, model::ViewportSceneContent content);

/// The source triangles of `surface` that `triangle` stands for under
/// `element`: itself alone for `SingleTriangle` and for a triangle past the
/// surface's topology; otherwise every triangle sharing its UV island
/// (`UvIsland`) or its connected part (`Connected`). A surface not built yet
/// has no topology.
TriangleSet triangle_group(TopologyElement element, const model::MeshSurface& surface, std::uint32_t triangle);

}  // namespace core::state::tool
