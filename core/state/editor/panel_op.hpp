#pragma once

#include <cstddef>
#include <optional>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "mathlib/data/bvh/aabb.hpp"

// The viewport layout operations: the panel distribution, swapping and
// closing panels, the split direction, what a panel shows and its 3D
// projection. None records history or posts a notification; the runtime
// viewports follow the layout through the host. Main thread, inside the
// dispatcher.
namespace core::state::editor {

/// Drops the panels from position `count` on; a layout holding `count`
/// panels or fewer is left as it is.
void truncate_panels(core::model::PanelLayout& layout, std::size_t count);

/// Stores the distribution and makes the panel list match it: Split keeps
/// the first two panels, or appends new 3D panels up to two; Single keeps
/// the first, or appends one. The runtime viewports follow and every
/// viewport is refreshed in full. A value outside the enumeration: nothing.
void set_panel_distribution(EditorContext& ctx, core::model::PanelDistribution distribution);

/// Exchanges panels 0 and 1 (contents, cameras and settings together) when
/// the layout is split in two; every viewport is refreshed in full in any
/// case.
void swap_panels(EditorContext& ctx);

/// Closes panel `panel` of a split layout, which becomes Single with the
/// other panel; anything else (a single layout, an index out of range) does
/// nothing, not even a refresh.
void close_panel(EditorContext& ctx, Index panel);

/// Stores the split direction and refreshes every viewport (redraw only).
/// A value outside the enumeration is not stored.
void set_panel_split_direction(EditorContext& ctx, core::model::PanelSplitDirection direction);

/// Stores what panel `panel` shows and releases the GPU resources of its
/// viewport that depended on it; the runtime viewports follow. Every
/// viewport is refreshed in full, also for an index out of range. A value
/// outside the enumeration is not stored.
void set_panel_content(EditorContext& ctx, Index panel, core::model::ViewportSceneContent content);

/// Switches a 3D panel's camera between perspective (`perspective`) and
/// orthographic, keeping the width the view shows at the orbit origin: the
/// orthographic width becomes 2 d tan(fov / 2) a, with d the origin's depth
/// along the view and a the panel's aspect (render width / height, 1 while
/// the panel has no render size); back to perspective the field of view
/// becomes 32 degrees and the camera moves along its axis so that the
/// origin lies at width / (2 tan 16 degrees a). The camera does not change
/// when it already has the picked projection; then nothing follows.
/// Otherwise the runtime viewports follow and every viewport is refreshed.
/// A panel that does not show the 3D scene, or an index out of range:
/// nothing.
void set_panel_projection(EditorContext& ctx, Index panel, bool perspective);

/// Brings the reference board into view: when no panel shows it, a single
/// panel becomes two and panel 1 shows the board. Otherwise nothing.
void show_reference_board(EditorContext& ctx);

/// What panel `panel` shows, as a box: for the 3D scene the union of the
/// bounds of every surface that has a mesh; for the UV view the cube of
/// side 1 about the origin; for the reference board the union of the
/// visible reference images' rectangles (z = 0). None when there is nothing
/// (no such surface or image) or the index is out of range.
std::optional<mathlib::data::bvh::Aabb> content_bounds(const core::model::Model& model, std::size_t panel);

/// Frames panel `panel`'s camera on what it shows (`content_bounds`): a
/// travel that brings the box into view; every panel's camera record is
/// refreshed. A panel with nothing to frame (a 3D panel without meshes, a
/// board whose images are all hidden) keeps its camera. Nothing while an
/// interaction holds the editor or for a panel out of range.
void frame_scene(EditorContext& ctx, Index panel);

}  // namespace core::state::editor
