#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/model/layout.hpp"
#include "mathlib/data/bvh/aabb.hpp"

namespace core::model {
struct Model;
struct TextureSet;
}  // namespace core::model

// Framing panels' cameras on their content, and what a tool interaction
// makes stale in every viewport's display. Main thread.
namespace core::state::viewport {

struct Viewport;

/// For each panel paired with the viewport of the same index: when `boxes`
/// holds a box at that index, the panel's camera (the one its content
/// chooses) starts a travel that frames it (the controller's
/// `frame_bounds`); then every such panel's near and far planes are
/// tightened around the visible surfaces and its camera is copied into the
/// viewport's render camera.
void frame_panel_cameras(model::Model& model, std::vector<Viewport>& viewports,
                         std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes);

/// `frame_panel_cameras` with `bounds` (what the panel shows,
/// `content_bounds`) for panel `panel` only. Nothing while a modal
/// interaction holds the editor (`modal_active`).
void frame_panel_content(model::Model& model, std::vector<Viewport>& viewports, std::size_t panel,
                         const std::optional<mathlib::data::bvh::Aabb>& bounds, bool modal_active);

/// What panel i shows as a box (the editor's `content_bounds`); none when
/// it shows nothing to frame.
using ContentBounds = std::function<std::optional<mathlib::data::bvh::Aabb>(std::size_t panel)>;

/// Frames every panel on content of a kind it shows for the first time:
/// for each panel paired with a viewport whose list of framed kinds lacks
/// its current content kind, the kind is noted and the panel framed on
/// `bounds` (`frame_panel_content`). A panel whose viewport has no size yet
/// waits: a view framed before the panel is laid out would take an aspect
/// of 1 for the panel's, and an orthographic view (the UV square, the
/// board) then runs off the top and bottom of a wide panel. Nothing while a
/// modal interaction holds the editor (`modal_active`).
void frame_first_shown_contents(model::Model& model, std::vector<Viewport>& viewports, const ContentBounds& bounds,
                                bool modal_active);

/// After a tool interaction: every viewport drops its tool preview and,
/// when it shows CPU texels, queues its whole render area for computing
/// again; every texture set's 128 x 128 material textures are dropped, so
/// the next GPU preparation composes them from the current layers.
void invalidate_viewport_displays(std::vector<Viewport>& viewports, std::span<model::TextureSet> texture_sets);

}  // namespace core::state::viewport
