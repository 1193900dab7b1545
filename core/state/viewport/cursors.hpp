#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/model/layout.hpp"
#include "core/state/tool/tool_state.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct DomainContainer;
struct MeshSurface;
struct TextureSet;
}  // namespace core::model
namespace draw {
class ShapeDrawList;
}

// The cursor of the active tool in a panel's overlay: the brush ring on the
// surface under the pointer, the tracing pattern's guides, the sampler's
// colour swatch, the outline of a clip shape or of the triangle under the
// pointer, and the symmetry-origin tool's gizmo with the highlight of the
// mirror plane near the pointer. The viewport update step runs it once per
// call, after the stencil overlay. It keeps no state; its only writes are
// the panel's overlay lists and, for the symmetry-origin tool, the target
// surface's highlighted mirror axis. Main thread, under the tool locks the
// step holds; the overlay cell is taken only while shapes are added and
// never waited for.
namespace core::state::viewport {

struct Viewport;

/// What the update step hands to the cursor stage and the stencil overlay.
/// Borrows everything but the tool frame, for one call.
struct CursorContext {
  /// The pointer, viewport pixels of the panel's render size.
  mathlib::Vec2 position;
  std::size_t panel = 0;
  /// The pointer sample's 32-bit value (a pen's distance from the tablet;
  /// 0 for a mouse): 0 draws the brush ring opaque, 1 or more invisible.
  float pointer_value = 0.0f;
  /// Width and height of the active layer, texels.
  mathlib::IVec2 layer_size;
  /// The call's tool frame (global brush values, stencil image and
  /// placement). The cursor stage lets go of it on every path.
  std::shared_ptr<const tool::PaintContext> frame;
  Viewport& viewport;
  /// What the tool works on: the active surface in a 3D panel, the UV
  /// plane in a UV panel.
  model::MeshSurface& target_surface;
  const model::MeshSurface& active_surface;
  /// The target surface's texture set.
  const model::TextureSet& texture_set;
  /// The selected tool, read-locked by the step for the call.
  const tool::ToolPreset& selected_tool;
  const model::DomainContainer& domains;
  model::ViewportSceneContent content = model::ViewportSceneContent::Scene3d;
  /// False while a tool stroke runs.
  bool hovering = true;
};

/// The tool whose cursor is drawn: its one-byte code (`tool::kToolKindCodes`)
/// and, during a stroke, the stroke's own copy of the tool, whose gesture
/// state (the sampler's colours, the clip outline, the tracing guide) the
/// cursor shows. Borrowed.
struct CursorTool {
  std::uint8_t kind = 0;
  /// The hovered tool's state (read-locked by the step); null during a
  /// stroke.
  const tool::ToolPreset* state = nullptr;
  /// The running stroke's tool; null while hovering.
  const tool::Tool* stroke = nullptr;
};

/// Adds the cursor of `tool` to the panel's overlay lists, by tool code:
/// - paint brush, eraser: the tracing pattern's guides, then (hovering) the
///   brush ring at the pointer snapped onto the pattern;
/// - smooth, smudge, stamp, decal: (hovering) the brush ring;
/// - shape clip: (stroke) the clip outline;
/// - sampler: (stroke) the swatch of the gesture's starting and latest
///   colours, when both exist;
/// - triangle selection: (stroke drawing an area) the area's outline,
///   otherwise the outline of the triangle under the pointer;
/// - partial visibility, fill: the outline of the triangle under the
///   pointer;
/// - symmetry origin: the mirror-plane highlight and the gizmo;
/// - gradient, pixel pencil, filter: nothing.
/// Drops `context.frame` on every path.
void draw_tool_cursor(const CursorTool& tool, CursorContext context);

/// The brush ring: only while hovering, over the pick record of the
/// viewport's first tool view under the pointer (floor of each coordinate,
/// saturated, NaN as 0), when that record shows a triangle of the target
/// surface and the overlay cell is free. A circle in the scene list
/// centred on the record's world position, facing the surface normal there
/// (the triangle's corner normals weighted by the record's barycentric
/// pair, normalised), of the frame's brush radius for the panel's content,
/// 1 pixel wide without outline, drawn over everything (bias -1), white
/// premultiplied by round(clamp(1 - pointer value, 0, 1) x 255). True when
/// the ring was added.
bool draw_brush_ring(const CursorContext& context);

/// Two 24 x 24 colour squares above (`x`, `y`): the first from (x - 24,
/// y - 40) to (x, y - 16), the second from (x, y - 40) to (x + 24, y - 16),
/// each over a checkerboard of 8 x 8 cells of 3 pixels (cell (row r, column
/// c) from the square's top-left corner grey 200 when r + c is even, 50
/// otherwise, opaque), the squares filled with the two colours packed by
/// `pack_color_rgba8`, so translucent colours show the board. Appends to
/// the screen list `list`.
void draw_color_swatch(float x, float y, const mathlib::color::Color& first, const mathlib::color::Color& second,
                       draw::ShapeDrawList& list);

}  // namespace core::state::viewport
